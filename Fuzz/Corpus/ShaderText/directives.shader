Shader "S" {
#warning careful
#LINE 40
/* a /* b */ c */ // x
#error broken
SubShader { Pass { } } }