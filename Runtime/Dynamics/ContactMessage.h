#pragma once
#include "Kits/Physics/PhysicsReports.h"

// Turns the kit's touching pairs into the physics manager's contact records.
class ContactMessage : public Physics::ContactReport
{
public:
    void OnContactNotify(const Physics::ContactPair& pair, uint32_t events) override;
};
