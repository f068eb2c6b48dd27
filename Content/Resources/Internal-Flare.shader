// Lens flares: the flare texture tinted by each element's vertex colour, added over the scene.
// The texture is a global one, so the shader declares no property that would hide it.
Shader "Hidden/Internal-Flare" {
SubShader {
	Tags { "ForceSupported" = "True" }

	Lighting Off
	Blend One One
	Cull Off
	ZWrite Off
	ZTest Always
	Fog { Mode Off }

	BindChannels {
		Bind "vertex", vertex
		Bind "color", color
		Bind "TexCoord", texcoord
	}

	Pass {
		SetTexture [_FlareTexture] {
			combine texture * primary
		}
	}
}
}
