Shader "GUI/Text Shader" {
	Properties {
		_MainTex ("Font Texture", 2D) = "white" {}
		_Color ("Text Color", Color) = (1, 1, 1, 1)
	}
	// The glyph texture holds coverage in alpha: the text takes the material's
	// colour, its alpha scaled by the coverage, blended over what is there.
	SubShader {
		Tags { "Queue" = "Transparent" "IgnoreProjector" = "True" "RenderType" = "Transparent" }
		Lighting Off Cull Off ZTest Always ZWrite Off Fog { Mode Off }
		Blend SrcAlpha OneMinusSrcAlpha
		Pass {
			Color [_Color]
			SetTexture [_MainTex] { combine primary, texture * primary }
		}
	}
}
