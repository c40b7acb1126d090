
// Demo stock car: units m, kg, s; body axes x left, y up, nose to -z.
[BODY]
name="body"
mass=1300
inertia=(2600,2700,480)
pos=(0,0.5,0.1)

[BODY]
name="fl_wheel"
mass=25
inertia=(1.5,0.9,0.9)
pos=(0.81,0.33,-1.4)

[BODY]
name="fl_spindle"
mass=15
inertia=(0.4,0.3,0.3)
pos=(0.7100000000000001,0.33,-1.4)

[JOINT&HINGE]
name="fl_bearing"
posbody="fl_wheel"
negbody="fl_spindle"
pos=(0.81,0.33,-1.4)
axis=(1,0,0)

[BAR]
name="fl_fore_upper"
posbody="fl_spindle"
negbody="body"
pos=(0.6900000000000001,0.49,-1.4)
neg=(0.36000000000000004,0.49,-1.575)

[BAR]
name="fl_aft_upper"
posbody="fl_spindle"
negbody="body"
pos=(0.6900000000000001,0.49,-1.4)
neg=(0.36000000000000004,0.49,-1.2249999999999999)

[BAR]
name="fl_fore_lower"
posbody="fl_spindle"
negbody="body"
pos=(0.7300000000000001,0.21000000000000002,-1.4)
neg=(0.31000000000000005,0.21000000000000002,-1.5799999999999998)

[BAR]
name="fl_aft_lower"
posbody="fl_spindle"
negbody="body"
pos=(0.7300000000000001,0.21000000000000002,-1.4)
neg=(0.31000000000000005,0.21000000000000002,-1.22)

[BAR]
name="fl_steering"
posbody="fl_spindle"
negbody="body"
pos=(0.7100000000000001,0.33,-1.2599999999999998)
neg=(0.36000000000000004,0.33,-1.2599999999999998)

[BODY]
name="fr_wheel"
mass=25
inertia=(1.5,0.9,0.9)
pos=(-0.81,0.33,-1.4)

[BODY]
name="fr_spindle"
mass=15
inertia=(0.4,0.3,0.3)
pos=(-0.7100000000000001,0.33,-1.4)

[JOINT&HINGE]
name="fr_bearing"
posbody="fr_wheel"
negbody="fr_spindle"
pos=(-0.81,0.33,-1.4)
axis=(1,0,0)

[BAR]
name="fr_fore_upper"
posbody="fr_spindle"
negbody="body"
pos=(-0.6900000000000001,0.49,-1.4)
neg=(-0.36000000000000004,0.49,-1.575)

[BAR]
name="fr_aft_upper"
posbody="fr_spindle"
negbody="body"
pos=(-0.6900000000000001,0.49,-1.4)
neg=(-0.36000000000000004,0.49,-1.2249999999999999)

[BAR]
name="fr_fore_lower"
posbody="fr_spindle"
negbody="body"
pos=(-0.7300000000000001,0.21000000000000002,-1.4)
neg=(-0.31000000000000005,0.21000000000000002,-1.5799999999999998)

[BAR]
name="fr_aft_lower"
posbody="fr_spindle"
negbody="body"
pos=(-0.7300000000000001,0.21000000000000002,-1.4)
neg=(-0.31000000000000005,0.21000000000000002,-1.22)

[BAR]
name="fr_steering"
posbody="fr_spindle"
negbody="body"
pos=(-0.7100000000000001,0.33,-1.2599999999999998)
neg=(-0.36000000000000004,0.33,-1.2599999999999998)

[BODY]
name="rear_axle"
mass=70
inertia=(2,15,15)
pos=(0,0.33,1.4)

[BODY]
name="rl_wheel"
mass=25
inertia=(1.5,0.9,0.9)
pos=(0.81,0.33,1.4)

[BODY]
name="rr_wheel"
mass=25
inertia=(1.5,0.9,0.9)
pos=(-0.81,0.33,1.4)

[JOINT&HINGE]
name="rl_bearing"
posbody="rl_wheel"
negbody="rear_axle"
pos=(0.81,0.33,1.4)
axis=(1,0,0)

[JOINT&HINGE]
name="rr_bearing"
posbody="rr_wheel"
negbody="rear_axle"
pos=(-0.81,0.33,1.4)
axis=(1,0,0)

[JOINT]
name="rear_pivot"
posbody="rear_axle"
negbody="body"
pos=(0,0.33,0.3999999999999999)

[BAR]
name="track_bar"
posbody="rear_axle"
negbody="body"
pos=(-0.6000000000000001,0.33,1.4)
neg=(0.3999999999999999,0.33,1.4)

[BODY]
name="fuel_tank"
mass=1
inertia=(0.1,0.1,0.1)
pos=(0,0.4,1.75)

[BODY]
name="driver_head"
mass=6
inertia=(0.03,0.03,0.03)
pos=(0.37,1.05,0.15)

