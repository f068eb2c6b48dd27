Shader "S" { SubShader { Pass { } } }
}