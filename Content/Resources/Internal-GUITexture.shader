// Screen GUI textures and textured GUI rectangles: the texture tinted by the vertex
// colour, alpha blended. Not clipped: the GUI clip belongs to the GUI pass's own materials.
Shader "Hidden/Internal-GUITexture" {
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
	}
}
}
