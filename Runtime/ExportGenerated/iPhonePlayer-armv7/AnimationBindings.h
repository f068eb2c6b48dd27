/*
 * Declares the registration of the animation curve and event calls.
 */
#pragma once

void RegisterAnimationCurveBindings();
