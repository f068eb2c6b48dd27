// Copies the source texture unchanged over the whole target.
Shader "Hidden/BlitCopy" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}

SubShader {
	Tags { "ForceSupported" = "True" }

	ZTest Always
	Cull Off
	ZWrite Off
	Fog { Mode Off }

	BindChannels {
		Bind "vertex", vertex
		Bind "TexCoord", texcoord
	}

	Pass {
		SetTexture [_MainTex] {
			combine texture
		}
	}
}
}
