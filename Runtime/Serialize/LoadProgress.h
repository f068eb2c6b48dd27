#pragma once

// A bulk load's progress, owned by the caller of the load.
struct LoadProgress
{
    float* output = nullptr;
    float scale = 1.0F;
    float total = 0.0F;
    float done = 0.0F;

    void Add(float count)
    {
        done = done + count < total ? done + count : total;
        // Other threads read the output while the loader advances it.
        if (output != nullptr)
        {
            float value = total == 0.0F ? 1.0F : done * scale / total;
            __atomic_store(output, &value, __ATOMIC_RELAXED);
        }
    }
};
