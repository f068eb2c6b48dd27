// Halos: the fall-off texture tinted by each halo's vertex colour, added over the scene.
// The texture is a global one, so the shader declares no property that would hide it.
Shader "Hidden/Internal-Halo" {
SubShader {
	Tags { "ForceSupported" = "True" }

	Lighting Off
	Blend One One
	Cull Off
	ZWrite Off
	Fog { Color (0,0,0,0) }

	BindChannels {
		Bind "vertex", vertex
		Bind "color", color
		Bind "TexCoord", texcoord
	}

	Pass {
		SetTexture [_HaloFalloff] {
			combine texture * primary
		}
	}
}
}
