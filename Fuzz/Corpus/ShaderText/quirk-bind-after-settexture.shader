Shader "S" { SubShader { Pass { Program "vp" { SubProgram {
SetTexture [_T] 2D
Bind "vertex" Vertex
} } } } }