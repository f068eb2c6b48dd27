// GUI textures tinted by the vertex colour and cut by the clip rectangle's alpha
// texture, the global "_GUIClipTexture" (not declared here, so that no default stands in
// for it), which positions in the clip's coordinates look up through the clip matrix.
Shader "Hidden/Internal-GUITextureClip" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}

SubShader {
	Tags { "ForceSupported" = "True" }

	Lighting Off
	Blend SrcAlpha OneMinusSrcAlpha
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
		SetTexture [_MainTex] {
			combine primary * texture
		}
		SetTexture [_GUIClipTexture] {
			matrix [_GUIClipTextureMatrix]
			combine previous, previous * texture
		}
	}
}
}
