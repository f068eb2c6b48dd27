// GUI text: the material's colour with its alpha scaled by the glyph coverage in the
// font texture's alpha, cut by the clip rectangle's alpha texture, the global
// "_GUIClipTexture" (not declared here, so that no default stands in for it), which
// positions in the clip's coordinates look up through the clip matrix.
Shader "Hidden/Internal-GUITextureClipText" {
Properties {
	_MainTex ("Font Texture", 2D) = "white" {}
	_Color ("Text Color", Color) = (1, 1, 1, 1)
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
		Bind "TexCoord", texcoord
	}

	Pass {
		Color [_Color]
		SetTexture [_MainTex] {
			combine primary, primary * texture
		}
		SetTexture [_GUIClipTexture] {
			matrix [_GUIClipTextureMatrix]
			combine previous, previous * texture
		}
	}
}
}
