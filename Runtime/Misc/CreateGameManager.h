#pragma once
#include "Runtime/BaseClasses/ClassIDs.h"

class Object;

// A manager made in code with its default settings: created, reset, named after
// its class and woken as made by code. Null when the class cannot be made.
Object* CreateGameManager(ClassID classID);
