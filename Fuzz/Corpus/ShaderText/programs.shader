Shader "P" { SubShader { Pass {
Program "vp" {
  SubProgram "gles " { Keywords { "SPOT" "DIRECTIONAL" } Bind "vertex" Vertex Bind "texcoord" TexCoord0
    Vector 0 [_Color] Matrix 4 [_Object2World] 3 ConstBuffer "A" 16 Float 0 [_X] Matrix 1 [_M] BindCB "A" 2
    SetTexture [_MainTex] 2D SetTexture [_Bump] 2D SetTexture 5 [_Cube] Cube "gles text" }
  SubProgram "glesdesktop " { "desktop text" }
  SubProgram { "any text" }
}
Program "fp" { SubProgram "gles " { "fragment" } }
Program "vp" { SubProgram { "second" } }
Program "gp" { }
} } }
