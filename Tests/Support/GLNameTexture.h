#pragma once
#include <GLES2/gl2.h>
#include "Tests/Support/TestTexture.h"

// A texture drawn under a GL texture made here: its ID is the GL name.
class GLNameTexture : public TestTexture
{
public:
    GLNameTexture() : TestTexture(kMemTexture, kCreationModeNormal) { glGenTextures(1, &m_Name); }
    ~GLNameTexture() override { glDeleteTextures(1, &m_Name); }

    void Fill(const uint8_t texel[4])
    {
        glBindTexture(GL_TEXTURE_2D, m_Name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        m_TextureID = int(m_Name);
    }

private:
    GLuint m_Name = 0;
};
