// Diffuse lighting per vertex on a texture; what materials without a shader of their own draw with.
// Its only pass is a fixed-function "Vertex" pass: the forward path draws it as a
// vertex-lit subshader and gives it the device lights, which a forward base pass
// never gets.
Shader "Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
}

SubShader {
	Tags { "RenderType" = "Opaque" }
	LOD 200

	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		Lighting On
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary DOUBLE, texture * constant
		}
	}
}

Fallback "VertexLit"
}
