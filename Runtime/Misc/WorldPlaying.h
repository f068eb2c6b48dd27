#pragma once

// The engine's is-playing flag. The player plays from the start and never stops;
// tests switch it off to see the engine as it is outside play.
bool IsWorldPlaying();
void SetWorldPlaying(bool playing);
