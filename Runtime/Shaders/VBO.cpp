/*
 * Takes a destroyed buffer out of the list that links it.
 */
#include "Runtime/Shaders/VBO.h"

VBO::~VBO()
{
    UnlinkListNode(*this);
}
