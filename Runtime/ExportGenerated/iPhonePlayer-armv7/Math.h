/*
 * Declares the functions that bind the bounds, matrix and quaternion calls.
 */
#pragma once

void RegisterBoundsBindings();
void RegisterMatrix4x4Bindings();
void RegisterQuaternionBindings();
