// Screen GUI textures and textured GUI rectangles: the texture tinted by the vertex
// colour, alpha blended, cut by the clip rectangle's alpha texture through the clip matrix.
Shader "Hidden/Internal-GUITexture" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
	_GUIClipTexture ("Clip Texture", 2D) = "white" { TexGen ObjectLinear }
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
