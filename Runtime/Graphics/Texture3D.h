#pragma once
#include "Runtime/Graphics/Texture2D.h"

// A stack of power-of-two slices, one image each (the image count is the
// depth). Made directly, never read from a file.
class Texture3D : public Texture2D
{
    CORVID_DECLARE_OBJECT_CLASS(Texture3D, Texture2D, 117)

    Texture3D(MemoryLabel label, CreationMode mode) : Texture2D(label, mode) {}

    int GetDimension() const override { return 3; }
    bool InitTexture(int width, int height, int format, int flags, int depth) override;
    void UploadTexture(bool reupload) override;

protected:
    bool IsValidImageCount(int imageCount) const override { return imageCount > 0 && (imageCount & (imageCount - 1)) == 0; }
};
