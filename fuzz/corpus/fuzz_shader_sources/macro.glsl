__tessel_parameter(u_a, (semantic=Time, id=2))
uniform float u_a;
