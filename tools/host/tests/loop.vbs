' Never ends: the host's time bound must stop it.
Do
Loop
