Shader "Props" { Properties {
  _Color ("Main Color", Color) = (1, 0.5, 0.25)
  _Offset ("Offset", Float) = (1, 2, 3, 4)
  _Dir ("Dir", Vector) = (0, 1, 0, 0)
  _Shininess ("Shininess", Range (0.01, 1)) = 0.078
  _Scale ("Scale", Float) = 2
  _MainTex ("Base", 2D) = "white" { TexGen SphereMap Matrix [_Rot] LightmapMode 3D }
  _Cube ("Reflection", Cube) = "" {}
}
SubShader { Pass { } }
Fallback "First" Fallback "Diffuse", 1 Dependency "Base" = "Other" }
