Shader "S" { Properties {
_MainTex ("Base", 2D) = "white"
_Color ("C", Color) = (1,1,1,1)
} }