Shader "S" { Category { Tags { "Queue" = "Transparent" } Lighting On LOD 300
SubShader { Tags { "queue" = "Geometry" "RenderType" = "Opaque" } Cull Front
 Pass { Name "base" LOD 200.7 ZTest Greater AlphaTest GEqual [_Cutoff] Cull Front ZWrite Off
  SeparateSpecular On AlphaToMask True ColorMask RA Color (0.5, 0.25, 1) Offset -1, 2.5
  ColorMaterial Emission BlendOp Sub, Max Blend One Zero, SrcAlpha One
  Material { Diffuse [_Color] Ambient (1, 2, 3, 4) Shininess 0.7 }
  Fog { Mode Linear Range 1, [_FogEnd] Density 0.5 Color (1, 1, 1, 0) }
  BindChannels { Bind "Vertex", vertex Bind "normal", color Bind "texcoord1", texcoord0 Bind "tangent", ATTR3 }
  SetTexture [_MainTex] { combine texture * primary Double }
  SetTexture [_Detail] { Matrix [_DetailMatrix] ConstantColor [_Tint] combine previous lerp (texture) constant }
  SetTexture [_T] { combine texture * One - constant + - primary, texture }
 }
 Pass { Cull Off }
 GrabPass { Name "grab" Tags { "A" = "1" } "_Screen" }
 UsePass "Other/BASE"
}
Category { Cull Off SubShader { LOD 100 Pass { Blend Off } } } }
Fallback Off }
