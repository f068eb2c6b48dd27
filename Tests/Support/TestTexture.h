#pragma once
#include "Runtime/Graphics/Texture.h"

// A texture of given size and dimension that counts its reloads. Include this
// header in one source file of a test program and CORVID_IMPLEMENT_CLASS(TestTexture)
// there.
class TestTexture : public Texture
{
    CORVID_DECLARE_OBJECT_CLASS(TestTexture, Texture, 215)

    TestTexture(MemoryLabel label, CreationMode mode) : Texture(label, mode) {}

    int GetDimension() const override { return dimension; }
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    bool HasMipMap() const override { return mipMap; }
    void ReloadToGfxDevice() override { ++reloads; }

    // Sizes it and sets the texel size and UV scale the way a 2D texture does.
    void Resize(int w, int h, float uvScaleX = 1.0F, float uvScaleY = 1.0F)
    {
        width = w;
        height = h;
        SetTexelSize(1.0F / float(w), 1.0F / float(h));
        SetUVScale(uvScaleX, uvScaleY);
    }
    void ChangeUVScale(float x, float y)
    {
        SetUVScale(x, y);
        NotifyUVScaleChanged();
    }

    int dimension = 2;
    int width = 1;
    int height = 1;
    bool mipMap = false;
    int reloads = 0;
};
