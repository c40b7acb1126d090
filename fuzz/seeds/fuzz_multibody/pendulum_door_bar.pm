
[BODY]
name="ground"
mass=1e12
inertia=(1e12,1e12,1e12)
pos=(0,2,0)

[BODY]
name="bob"
mass=1
inertia=(0.01,0.01,0.01)
pos=(1,2,0)

[JOINT]
posbody="bob"
negbody="ground"
pos=(0,2,0)

[JOINT&HINGE]
name="door"
posbody="bob"
negbody="ground"
pos=(0,2,0)
axis=(0,1,0.3)

[BAR]
name="link"
posbody="bob"
negbody="ground"
pos=(1,2,0)
neg=(0,2.5,0)
