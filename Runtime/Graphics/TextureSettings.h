#pragma once

// The sampler settings of one texture.
struct GLTextureSettings
{
    int m_FilterMode = 1;   // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso = 1;        // requested anisotropy; 0 none
    float m_MipBias = 0.0F; // for the texture environments, not the sampler
    int m_WrapMode = 0;     // 0 repeat, 1 clamp

    void Reset();
    // Filter into 0..2, wrap into 0..1.
    void CheckConsistency();
    // The anisotropy the sampler gets under the process-wide limits.
    int GetEffectiveAnisotropy() const;
    void Apply(int textureID, int dimension, bool hasMipMap, int colorSpace) const;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// Process-wide anisotropy limits; a minimum below 1 or a maximum above 16 is
// reported and kept.
void SetAnisoLimits(int minAniso, int maxAniso);
void GetAnisoLimits(int& minAniso, int& maxAniso);

// 0 disable, 1 enable, 2 force enable; a new mode re-applies every texture's settings.
void SetAnisotropicFiltering(int mode);
int GetAnisotropicFiltering();

// How many top mip levels mipmapped textures skip on upload; with reloadTextures a
// new limit uploads every texture again.
void SetGlobalMipmapLimit(int limit, bool reloadTextures);
int GetGlobalMipmapLimit();

// Uploads every texture again, in instance-ID order (after a context loss).
void ReloadAllTextures();
