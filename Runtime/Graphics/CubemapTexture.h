#pragma once
#include "Runtime/Graphics/Texture2D.h"

// Six square power-of-two faces, each with its mip chain, back to back.
class Cubemap : public Texture2D
{
    CORVID_DECLARE_OBJECT_CLASS(Cubemap, Texture2D, kClassIDCubemap)

    Cubemap(MemoryLabel label, CreationMode mode) : Texture2D(label, mode) {}

    int GetDimension() const override { return 4; }
    // The image count is always 6.
    bool InitTexture(int width, int height, int format, int flags, int imageCount) override;
    void UploadTexture(bool reupload) override;

protected:
    bool IsValidImageCount(int imageCount) const override { return imageCount == 6; }
};
