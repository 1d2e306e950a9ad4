#!/usr/bin/env python3
"""Authors the level templates of the GamePlay scene (assets/templates/levels/*.json) from the
compact table in levels_data.py. Run from the repository root."""
import json, math, os, sys
sys.path.insert(0, os.path.dirname(__file__))
from levels_data import LEVELS

G = 0.16  # plaza paving top

def mesh(name, shape, pos, scale, mat, rot=None, shadows=True):
    o = {"name": name, "position": list(pos), "scale": list(scale),
         "components": [{"type": "MeshFilter", "shape": shape},
                        {"type": "MeshRenderer", "materials": [mat]}]}
    if not shadows: o["components"][1]["castShadows"] = False
    if rot: o["rotation"] = list(rot)
    return o

def glow(h=5, w=0.35):
    return mesh("Glow", "Cylinder", (0, h / 2, 0), (w, h, w), "BeaconGlow", shadows=False)

def pad_children():
    return [mesh("Pad", "Cylinder", (0, 0, 0), (2.4, 0.06, 2.4), "Beacon", shadows=False),
            mesh("Glow", "Cylinder", (0, 3, 0), (0.5, 6, 0.5), "BeaconGlow", shadows=False)]

def box_trigger(size=(3.0, 2.4, 3.0)):
    return {"type": "BoxCollider", "isTrigger": True, "size": list(size), "center": [0, size[1] / 2, 0]}

def yaw_to(frm, to):
    return math.degrees(math.atan2(to[0] - frm[0], to[2] - frm[2]))

def look_rot(frm, to):
    dx, dy, dz = to[0] - frm[0], to[1] - frm[1], to[2] - frm[2]
    h = math.hypot(dx, dz)
    return [round(-math.degrees(math.atan2(dy, h)), 2), round(math.degrees(math.atan2(dx, dz)), 2), 0]

def r(v): return [round(x, 2) for x in v]

# ---- models of the objective things -------------------------------------------------------
def person(name, look=1, scale=1.0, pos=(0, 0, 0), rot=None, extra=None):
    o = {"template": "Civilian%dModel" % look, "name": name, "position": list(pos)}
    if scale != 1.0: o["scale"] = [scale] * 3
    if rot: o["rotation"] = list(rot)
    if extra: o["children"] = extra
    return o

def model_medkit():
    return [mesh("Model", "Box", (0, 0.25, 0), (0.6, 0.4, 0.6), "Medkit"),
            mesh("Cross", "Box", (0, 0.46, 0), (0.4, 0.02, 0.12), "PoliceWhite"),
            mesh("Cross 2", "Box", (0, 0.46, 0), (0.12, 0.02, 0.4), "PoliceWhite")]

def model_trash():
    return [mesh("Model", "Sphere", (0, 0.35, 0), (0.7, 0.75, 0.6), "city/PlasticBlack"),
            mesh("Bag 2", "Sphere", (0.45, 0.28, 0.2), (0.55, 0.55, 0.5), "city/PlasticBlack"),
            mesh("Bag 3", "Sphere", (-0.3, 0.25, 0.35), (0.5, 0.5, 0.45), "city/PlasticGreen"),
            mesh("Knot", "Cylinder", (0, 0.78, 0), (0.12, 0.12, 0.12), "city/PlasticBlack")]

def model_loot():
    return [mesh("Model", "Sphere", (0, 0.4, 0), (0.75, 0.8, 0.7), "MoneySack"),
            mesh("Neck", "Cylinder", (0, 0.85, 0), (0.22, 0.18, 0.22), "MoneySack"),
            mesh("Band", "Cylinder", (0, 0.52, 0), (0.78, 0.08, 0.72), "city/Gold"),
            mesh("Bar 1", "Box", (0.6, 0.06, 0.1), (0.5, 0.12, 0.22), "city/Gold"),
            mesh("Bar 2", "Box", (0.6, 0.18, 0.1), (0.5, 0.12, 0.22), "city/Gold", rot=(0, 20, 0))]

def model_bomb(level, path):
    return [mesh("Model", "Box", (0, 0.3, 0), (0.9, 0.5, 0.6), "Metal"),
            mesh("Stick 1", "Cylinder", (-0.25, 0.7, 0), (0.16, 0.5, 0.16), "city/SignRed"),
            mesh("Stick 2", "Cylinder", (0, 0.7, 0), (0.16, 0.5, 0.16), "city/SignRed"),
            mesh("Stick 3", "Cylinder", (0.25, 0.7, 0), (0.16, 0.5, 0.16), "city/SignRed"),
            mesh("Timer", "Box", (0, 0.42, -0.31), (0.4, 0.22, 0.04), "city/PlasticBlack"),
            mesh("Wire", "Box", (0, 0.96, 0), (0.6, 0.03, 0.03), "PoliceWhite"),
            mesh("Armed Light", "Sphere", (0.32, 0.62, -0.2), (0.14, 0.14, 0.14), "LightRed", shadows=False),
            dict(mesh("Safe Light", "Sphere", (0.32, 0.62, -0.2), (0.14, 0.14, 0.14), "city/SignalGreen",
                      shadows=False), active=False),
            glow()]

def model_mayor():
    hat = [mesh("Hat Brim", "Cylinder", (0, 1.78, 0), (0.36, 0.02, 0.36), "city/PlasticBlack"),
           mesh("Hat", "Cylinder", (0, 1.92, 0), (0.22, 0.26, 0.22), "city/PlasticBlack"),
           mesh("Sash", "Box", (0, 1.2, 0.13), (0.1, 0.7, 0.03), "city/Gold", rot=(0, 0, 35)),
           mesh("Chain", "Cylinder", (0, 1.38, 0.14), (0.18, 0.02, 0.18), "city/Gold", rot=(80, 0, 0))]
    return [person("Model", look=3, extra=hat), glow()]

def model_patient(yaw=0):
    bed = {"name": "Stretcher", "rotation": [0, yaw, 0], "children": [
        mesh("Bed", "Box", (0, 0.45, 0), (0.7, 0.08, 2.0), "PoliceWhite"),
        mesh("Leg 1", "Box", (0, 0.22, 0.85), (0.6, 0.45, 0.05), "Metal"),
        mesh("Leg 2", "Box", (0, 0.22, -0.85), (0.6, 0.45, 0.05), "Metal"),
        mesh("Blanket", "Box", (0, 0.62, 0.35), (0.62, 0.12, 1.1), "Medkit"),
        person("Model", look=2, pos=(0, 0.52, 0.9), rot=(-90, 0, 0))]}
    return [bed, mesh("Sign", "Box", (0, 2.2, 0), (0.5, 0.5, 0.05), "Medkit"), glow()]

def model_child(look=4):
    return [person("Model", look=look, scale=0.58), glow(3, 0.3)]

def model_barrel():
    return [mesh("Model", "Cylinder", (0, 0.45, 0), (0.6, 0.9, 0.6), "city/BarrelBlue"),
            mesh("Lid", "Cylinder", (0, 0.91, 0), (0.62, 0.03, 0.62), "Metal")]

MODELS = {"medkit": model_medkit, "trash": model_trash, "loot": model_loot, "mayor": model_mayor,
          "barrel": model_barrel}

# ---- objective objects ---------------------------------------------------------------------
def trigger_obj(name, pos, objective, label, children, size=(2.2, 2.4, 2.2), events=None, active=True,
                tag="Objective Trigger"):
    comps = [box_trigger(size), {"type": "ObjectiveTriggerCheck", "objective": objective},
             {"type": "MapMarker", "kind": "Objective", "label": label}]
    if events: comps[1]["onTriggerEnter_Event"] = events
    o = {"name": name, "tag": tag, "position": r(pos), "components": comps, "children": children}
    if not active: o["active"] = False
    return o

def gangster(name, pos, yaw, look, objective):
    o = {"template": "world/Gangster%d" % look, "name": name, "position": r(pos), "rotation": [0, round(yaw, 1), 0]}
    if objective:
        o["overrides"] = {"": {"MyDamageManager": {"isObjective_Count": True}}}
    return o

def gang_car(level, name, pos, yaw):
    p = "%s/Objectives/%s" % (level, name)
    body = lambda n, mats: {"template": "SedanModel", "name": n,
                            "overrides": {"Body": {"MeshRenderer": {"materials": mats}}}}
    car = body("Model", ["city/CarBlack", "TintedGlass", "city/Gold", "Lamp", "city/CarBlack"])
    car["children"] = [mesh("Stripe", "Box", (0, 1.02, 0), (0.3, 0.02, 2.2), "city/Gold"),
                       mesh("Spoiler", "Box", (0, 1.05, -2.05), (1.5, 0.06, 0.3), "city/PlasticBlack")]
    wreck = body("Wreck", ["city/PlasticBlack", "city/PlasticBlack", "Metal", "city/PlasticBlack", "city/PlasticBlack"])
    wreck["active"] = False
    wreck["rotation"] = [0, 0, 4]
    wreck["children"] = [mesh("Smoke", "Sphere", (0, 1.8, 0), (1.6, 1.2, 1.6), "TornadoDust", shadows=False),
                         mesh("Smoke 2", "Sphere", (0.3, 2.8, -0.4), (1.1, 0.9, 1.1), "TornadoDust", shadows=False)]
    return {"name": name, "position": r(pos), "rotation": [0, round(yaw, 1), 0],
            "components": [
                {"type": "BoxCollider", "size": [1.9, 1.5, 4.6], "center": [0, 0.75, 0]},
                {"type": "BoxCollider", "isTrigger": True, "size": [2.3, 1.9, 5.0], "center": [0, 0.9, 0]},
                {"type": "PhysicsBody", "isKinematic": True, "mass": 1200},
                {"type": "MyDamageManager", "startingHealth": 100, "damageTaken": 20, "isAddForce": True,
                 "isObjective_Count": True, "enemyDead": p + "/Wreck",
                 "onDie_Event": [{"target": p + "/Model", "op": "setActive", "arg": False}]},
                {"type": "MapMarker", "kind": "Enemy", "label": "Gangster car"}],
            "children": [car, wreck]}

def bomb(level, name, pos, yaw):
    p = "%s/Objectives/%s" % (level, name)
    o = trigger_obj(name, pos, "DiffuseBomb", "Bomb", model_bomb(level, p), size=(2.4, 2.4, 2.4),
                    events=[{"target": p, "component": "ObjectiveReport", "op": "Report"}])
    o["rotation"] = [0, yaw, 0]
    o["scale"] = [1.4, 1.4, 1.4]
    o["components"].append({"type": "ObjectiveReport", "onReport_Event": [
        {"target": p + "/Armed Light", "op": "setActive", "arg": False},
        {"target": p + "/Safe Light", "op": "setActive", "arg": True},
        {"target": p + "/Glow", "op": "setActive", "arg": False}]})
    return o

def objective_objects(L):
    lv = L["name"]
    out = []
    for ob in L["objectives"]:
        k = ob["kind"]
        if k in ("medkit", "trash", "loot", "mayor", "barrel"):
            ch = MODELS[k]()
            if k != "mayor": ch.append(glow())
            out.append(trigger_obj(ob["name"], ob["pos"], "PickUpMedicine", ob["label"], ch))
        elif k == "prop":   # the cash the deal is about: scenery, not an objective
            out.append({"name": ob["name"], "position": r(ob["pos"]), "children": [
                mesh("Case", "Box", (0, 0.2, 0), (0.55, 0.4, 0.14), "city/PlasticBlack"),
                mesh("Handle", "Box", (0, 0.43, 0), (0.2, 0.05, 0.04), "Metal"),
                mesh("Cash", "Box", (0.5, 0.08, 0.1), (0.3, 0.16, 0.16), "Medkit"),
                mesh("Cash 2", "Box", (0.55, 0.08, -0.2), (0.3, 0.16, 0.16), "Medkit", rot=(0, 30, 0))]})
        elif k == "patient":
            out.append(trigger_obj(ob["name"], ob["pos"], "RescueChild", ob["label"], model_patient(ob.get("yaw", 0)),
                                   size=(2.4, 2.4, 2.8)))
        elif k == "drop":
            out.append(trigger_obj(ob["name"], ob["pos"], "DropFriend", ob["label"],
                                   [mesh("Pad", "Cylinder", (0, 0, 0), (3.2, 0.06, 3.2), "Beacon", shadows=False),
                                    glow(6, 0.6)], size=(4.0, 4.0, 4.0)))
        elif k == "bomb":
            out.append(bomb(lv, ob["name"], ob["pos"], ob.get("yaw", 0)))
        elif k == "car":
            out.append(gang_car(lv, ob["name"], ob["pos"], ob.get("yaw", 0)))
        elif k == "gangster":
            out.append(gangster(ob["name"], ob["pos"], ob.get("yaw", 0), ob.get("look", 1), True))
        elif k == "guard":
            out.append(gangster(ob["name"], ob["pos"], ob.get("yaw", 0), ob.get("look", 2), False))
        elif k == "child":
            home = "%s/Objectives/%s" % (lv, ob["home"])
            out.append(trigger_obj(ob["name"], ob["pos"], "PickChild", ob["label"], model_child(),
                                   events=[{"target": "%s/Objectives/%s/Model" % (lv, ob["name"]), "op": "setActive", "arg": False},
                                           {"target": "%s/Objectives/%s/Glow" % (lv, ob["name"]), "op": "setActive", "arg": False},
                                           {"target": home, "op": "setActive", "arg": True}]))
        elif k == "home":
            mom = "%s/Objectives/%s" % (lv, ob["parent"])
            out.append(trigger_obj(ob["name"], ob["pos"], "RescueChild", ob["label"],
                                   [mesh("Pad", "Cylinder", (0, 0, 0), (2.4, 0.06, 2.4), "Beacon", shadows=False), glow()],
                                   active=False,
                                   events=[{"target": mom + "/Child", "op": "setActive", "arg": True}]))
            m = person(ob["parent"], look=1, pos=r(ob["parent_pos"]), rot=(0, ob.get("parent_yaw", 0), 0))
            m["children"] = [dict(person("Child", look=4, scale=0.58, pos=(0.7, 0, 0.1)), active=False)]
            out.append(m)
        else:
            raise SystemExit("unknown objective kind " + k)
    return out

def centre(L):
    ps = [ob["pos"] for ob in L["objectives"] if ob["kind"] not in ("guard", "prop")]
    return [sum(p[i] for p in ps) / len(ps) for i in range(3)]

def cam(name, points, look, duration):
    return {"name": name, "active": False, "children": [{
        "name": "Camera", "position": r(points[0]),
        "components": [{"type": "Camera", "fieldOfView": 55, "depth": 5, "farClipPlane": 900},
                       {"type": "CutsceneCamera", "points": [r(p) for p in points], "lookAt": look,
                        "duration": duration}]}]}

def off_the_road(p):
    """Ground places within a road's width of a street centre line move onto the middle of the
    sidewalk on the same side (streets every 100 m from -350; road 7 m, sidewalk 7..12 m)."""
    if p[1] > 1: return p
    q = list(p)
    for axis in (0, 2):
        for k in range(8):
            c = -350 + 100 * k
            d = q[axis] - c
            if abs(d) < 8: q[axis] = c + (9.5 if d >= 0 else -9.5)
    return q

def build(L):
    lv = L["name"]
    for key in ("agent", "agent_trigger", "second"): L[key] = off_the_road(L[key])
    for ob in L["objectives"]:
        ob["pos"] = off_the_road(ob["pos"])
        if "parent_pos" in ob: ob["parent_pos"] = off_the_road(ob["parent_pos"])
    a, t = L["agent"], L["agent_trigger"]
    if abs(a[0] - t[0]) < 1.5 and abs(a[2] - t[2]) < 1.5:
        raise SystemExit(L["file"] + ": the agent stands on its trigger")
    A, S, ag = L["agent_trigger"], L["second"], L["agent"]
    d = [ag[0] - A[0], ag[2] - A[2]]; n = math.hypot(*d); d = [d[0] / n, d[1] / n]
    perp = [d[1], -d[0]]
    camw = [A[0] - d[0] * 0.6 + perp[0] * 1.6, A[1] + 1.72, A[2] - d[1] * 0.6 + perp[1] * 1.6]
    head = [ag[0], ag[1] + 1.45, ag[2]]
    cam_local = [camw[0] - A[0], 1.72, camw[2] - A[2]]
    t1, t2 = L.get("cut1", 4), L.get("cut2", 3.5)
    # first cutscene: from above the agent towards the second place
    sa = [S[0] - A[0], S[2] - A[2]]; sl = math.hypot(*sa) or 1; sa = [sa[0] / sl, sa[1] / sl]
    side = [sa[1], -sa[0]]
    hs = S[1] + 7 + (16 if S[1] > 5 else 0)   # a roof: come in above the neighbouring towers
    p0 = [A[0] + side[0] * 6, A[1] + 8, A[2] + side[1] * 6]
    p2 = [S[0] - sa[0] * 14 + side[0] * 8, hs + 2, S[2] - sa[1] * 14 + side[1] * 8]
    p1 = [(p0[0] + p2[0]) / 2 + side[0] * 6, max(p0[1], p2[1]) + 3, (p0[2] + p2[2]) / 2 + side[1] * 6]
    # second cutscene: an arc round the objectives
    C = L.get("view", centre(L))
    counted = [ob for ob in L["objectives"] if ob["kind"] not in ("guard", "prop")]
    spread = max([math.hypot(ob["pos"][0] - C[0], ob["pos"][2] - C[2]) for ob in counted] + [4])
    rad = min(max(10, spread + 10), 45)
    base = math.atan2(S[0] - C[0], S[2] - C[2])
    h2 = C[1] + 6 + spread * 0.5
    arc = [[C[0] + math.sin(base + a) * rad, h2 - i, C[2] + math.cos(base + a) * rad]
           for i, a in enumerate((-0.5, 0.0, 0.5))]
    first_obj = L.get("look2", L["objectives"][0]["name"])
    root = {"name": lv, "active": False, "components": [{
        "type": "LevelHandler", "levelType": L["type"],
        "agentTrigger_Object": lv + "/Agent Trigger",
        "secondTrigger_Object": lv + "/Second Trigger",
        "camera_Facing_Agent": lv + "/Agent Trigger/Agent Camera",
        "first_CutScene": lv + "/First Cutscene", "first_CutSceneTime": t1,
        "second_CutScene": lv + "/Second Cutscene", "second_CutSceneTime": t2,
        "items_To_Enable_Disable_After_2nd_CutScene": lv + "/Objectives"}]}
    root["components"][0].update(L["texts"])
    agent = {"name": "Agent", "position": r(ag), "rotation": [0, round(yaw_to(ag, A), 2), 0],
             "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
                            {"type": "MapMarker", "kind": "Ally"}],
             "children": [{"template": "MissionAgentModel", "name": "Body"}]}
    at = {"name": "Agent Trigger", "tag": "Agent Trigger", "active": False, "position": r(A),
          "components": [box_trigger(), {"type": "MapMarker", "kind": "Objective", "label": "Meet the agent"},
                         {"type": "LevelsTriggerHandler"}],
          "children": pad_children() + [{"name": "Agent Camera", "active": False, "position": r(cam_local),
                                         "rotation": look_rot(camw, head),
                                         "components": [{"type": "Camera", "fieldOfView": 55, "depth": 4,
                                                         "farClipPlane": 900}]}]}
    st = {"name": "Second Trigger", "tag": "Second Trigger", "active": False, "position": r(S),
          "components": [box_trigger(L.get("second_size", (3.0, 2.4, 3.0))),
                         {"type": "MapMarker", "kind": "Objective", "label": L.get("second_label", "Go here")},
                         {"type": "LevelsTriggerHandler"}],
          "children": pad_children() + L.get("second_children", [])}
    objs = {"name": "Objectives", "active": False, "children": objective_objects(L)}
    root["children"] = [agent, at, st,
                        cam("First Cutscene", [p0, p1, p2], lv + "/Second Trigger", t1),
                        cam("Second Cutscene", arc, lv + "/Objectives/" + first_obj, t2),
                        objs]
    return root

if __name__ == "__main__":
    outdir = "assets/templates/levels"
    for L in LEVELS:
        with open(os.path.join(outdir, L["file"] + ".json"), "w") as f:
            json.dump(build(L), f, indent=1)
            f.write("\n")
    print("wrote", len(LEVELS), "levels")
