"""The demo brick templates: their pictures (drawn here), the resource group that names them, the
settings file "properties/settings.xml" with the setting "Demo", and the effect and particle
definitions the templates name (the explosion of "demo_explosive", the gem of "demo_gem"). Used by
scripts/demo-data/brick (pictures, settings file, definitions) and scripts/demo-data/gui
(the resource group inside "properties/resources.xml")."""
import math


def _clamp(v):
    return max(0, min(255, int(v)))


def _shade(base, x, y, w, h):
    """A bevelled face: lighter towards the top left, darker towards the bottom right."""
    edge = min(x, y, w - 1 - x, h - 1 - y)
    light = 1.0 + 0.25 * (1.0 - y / max(1, h - 1)) - 0.15 * (x / max(1, w - 1))
    if edge < 2:
        light *= 1.35 if (x < 2 or y < 2) else 0.6
    return tuple(_clamp(c * light) for c in base) + (255,)


def rectangle(base, cracks):
    """50 x 26; `cracks` dark diagonal cracks mark the hits a brick has taken."""
    def pixel(x, y):
        r, g, b, a = _shade(base, x, y, 50, 26)
        for k in range(cracks):
            cx = 12 + 13 * k
            if abs((x - cx) - (y - 13) * 0.6) < 0.8 and 4 < y < 22:
                return (_clamp(r * 0.35), _clamp(g * 0.35), _clamp(b * 0.35), 255)
        return (r, g, b, a)
    return 50, 26, pixel


def triangle():
    """50 x 44: an equilateral triangle standing on its base, transparent around it."""
    w, h = 50, 44
    def pixel(x, y):
        half = (y + 0.5) / h * (w / 2.0)
        if abs(x + 0.5 - w / 2.0) > half:
            return (0, 0, 0, 0)
        return _shade((90, 140, 230), x, y, w, h)[:3] + (255,)
    return w, h, pixel


def circle():
    """50 x 50 (brick pictures are drawn scaled by the brick's width / 50): a shaded ball of
    orange, transparent around it."""
    def pixel(x, y):
        dx, dy = x + 0.5 - 25, y + 0.5 - 25
        d = math.hypot(dx, dy)
        if d > 25:
            return (0, 0, 0, 0)
        light = 1.2 - 0.5 * d / 25 - 0.2 * (dx + dy) / 50
        return (_clamp(240 * light), _clamp(150 * light), _clamp(40 * light), 255)
    return 50, 50, pixel


def metal():
    """50 x 26: grey metal with four rivets (the immortal brick)."""
    def pixel(x, y):
        for rx, ry in ((5, 5), (44, 5), (5, 20), (44, 20)):
            if math.hypot(x - rx, y - ry) < 2.2:
                return (230, 230, 235, 255)
        stripe = 10 if (x + y) % 6 < 3 else 0
        return _shade((120 + stripe, 125 + stripe, 135 + stripe), x, y, 50, 26)
    return 50, 26, pixel


def explosive():
    """50 x 26: dark red with a yellow warning band."""
    def pixel(x, y):
        if 10 <= y <= 15 and (x // 5) % 2 == 0:
            return (250, 220, 40, 255)
        return _shade((150, 30, 25), x, y, 50, 26)
    return 50, 26, pixel


def gem_brick():
    """50 x 26: violet glass."""
    def pixel(x, y):
        glint = 60 if abs((x - 10) - y) < 2 else 0
        r, g, b, a = _shade((120, 60, 170), x, y, 50, 26)
        return (_clamp(r + glint), _clamp(g + glint), _clamp(b + glint), a)
    return 50, 26, pixel


def gem_shine():
    """18 x 18: a pale cyan cut gem with a white glint, transparent around it; drawn over the gem
    brick."""
    def pixel(x, y):
        dx, dy = abs(x + 0.5 - 9), abs(y + 0.5 - 9)
        coverage = max(0.0, min(1.0, 8.5 - (dx + dy)))
        if coverage <= 0.0:
            return (0, 0, 0, 0)
        if abs(x - 6) + abs(y - 6) < 2.5:
            return (250, 250, 250, 255 * coverage)
        facet = 1.0 if (x < 9) == (y < 9) else 0.75
        return (_clamp(110 * facet), _clamp(225 * facet), _clamp(240 * facet), 255 * coverage)
    return 18, 18, pixel


def blank_rectangle():
    """50 x 26: a plain light grey face with a thin darker rim."""
    def pixel(x, y):
        if x in (0, 49) or y in (0, 25):
            return (170, 170, 170, 255)
        return (235, 235, 235, 255)
    return 50, 26, pixel


def blank_triangle():
    """50 x 43: a plain light grey triangle standing on its base, transparent around it."""
    def pixel(x, y):
        half = (y + 1) * 25.0 / 43.0
        inside = min(half - abs(x + 0.5 - 25.0), 1.0)
        return (235, 235, 235, _clamp(255 * max(0.0, inside)))
    return 50, 43, pixel


def blank_circle():
    """30 x 30: a plain light grey disc, soft at its edge."""
    def pixel(x, y):
        d = math.hypot(x - 14.5, y - 14.5)
        return (235, 235, 235, _clamp(255 * max(0.0, min(1.0, 15.0 - d))))
    return 30, 30, pixel


# The lit bricks: pictures with a bevelled rim, each with a normal map of the same size whose id is
# the picture's without its last "_N" (picture "X_nm_1", normal map "X_nm"), so that the level's
# lights shade them. Their ids tell the shape ("_rect_", "_tri_", "_circ_") and colour, as the
# palette pictures' do. A normal map's red, green and blue are a surface normal's x
# (right), y (up) and z (towards the viewer), each (n + 1) / 2 x 255; a flat texel is (128, 128, 255).


def _normal_texel(height, x, y, strength):
    """The normal of a height field at (x, y) (heights grow towards the viewer) as a colour."""
    dx = (height(x + 1, y) - height(x - 1, y)) / 2.0
    dy = (height(x, y + 1) - height(x, y - 1)) / 2.0
    # Picture rows run down, the normal's y up: a height growing down the picture tilts it up.
    nx, ny, nz = -dx * strength, dy * strength, 1.0
    length = math.sqrt(nx * nx + ny * ny + nz * nz)
    return tuple(_clamp(round((c / length + 1.0) / 2.0 * 255.0)) for c in (nx, ny, nz)) + (255,)


def _bevel(distance, width):
    """A rim rising over `width` pixels from the edge, rounded at its top."""
    t = max(0.0, min(1.0, distance / width))
    return math.sin(t * math.pi / 2.0)


def _lit_rect_height(x, y):
    """50 x 26: the rim, and a shallow groove across the middle and down a third of the way."""
    edge = min(x + 0.5, y + 0.5, 49.5 - x, 25.5 - y)
    h = _bevel(edge, 5.0)
    if abs(y - 12.5) < 1.5 or abs(x - 16.5) < 1.5 and y < 12:
        h -= 0.35
    return h


def _lit_tri_height(x, y):
    """50 x 44: the distance in from the nearest of the triangle's three sides, bevelled."""
    w, h = 50.0, 44.0
    px, py = x + 0.5, y + 0.5
    # The sides from the apex (w/2, 0) to the base corners, and the base.
    slope = math.hypot(w / 2.0, h)
    left = (h * (px - 0.0) - (w / 2.0) * (h - py)) / slope
    right = (h * (w - px) - (w / 2.0) * (h - py)) / slope
    base = h - py
    return _bevel(min(left, right, base), 6.0)


def _lit_circ_height(x, y):
    """50 x 50: a disc with a rounded rim and a small raised boss in the middle."""
    d = math.hypot(x + 0.5 - 25.0, y + 0.5 - 25.0)
    h = _bevel(25.0 - d, 7.0)
    if d < 6.0:
        h += 0.5 * math.cos(d / 6.0 * math.pi / 2.0)
    return h


def _inside_tri(x, y):
    half = (y + 0.5) / 44.0 * 25.0
    return abs(x + 0.5 - 25.0) <= half


def _inside_circ(x, y):
    return math.hypot(x + 0.5 - 25.0, y + 0.5 - 25.0) <= 25.0


def lit_picture(width, height, base, inside=None, cracks=0):
    """A slate face of the shape, its rim a little darker; `cracks` dark cracks mark a hit brick."""
    def within(px, py):
        return 0 <= px < width and 0 <= py < height and (not inside or inside(px, py))

    def pixel(x, y):
        if not within(x, y):
            return (0, 0, 0, 0)
        speckle = ((x * 7919 + y * 104729) % 23) / 23.0 - 0.5
        shade = 0.9 + 0.08 * speckle
        if not all(within(x + dx, y + dy) for dx, dy in ((-2, 0), (2, 0), (0, -2), (0, 2))):
            shade *= 0.8
        for k in range(cracks):
            cx = 15 + 18 * k
            if abs((x - cx) - (y - 13) * 0.5) < 0.8 and 3 < y < height - 3:
                shade = 0.35
        return tuple(_clamp(c * shade) for c in base) + (255,)
    return width, height, pixel


def normal_map(width, height, height_field, inside=None, strength=3.0):
    """The normals of a height field, flat outside the shape."""
    def pixel(x, y):
        if inside and not inside(x, y):
            return (128, 128, 255, 255)
        def at(px, py):
            if px < 0 or py < 0 or px >= width or py >= height or (inside and not inside(px, py)):
                return 0.0
            return height_field(px, py)
        return _normal_texel(at, x, y, strength)
    return width, height, pixel


# (texture id, file under data/, picture)
def hinge():
    """12 x 12: the sign of a hinge between two bricks, a steel ring round a dark pin."""
    def pixel(x, y):
        d = math.hypot(x + 0.5 - 6, y + 0.5 - 6)
        if d > 6:
            return (0, 0, 0, 0)
        if d < 2.2:
            return (40, 40, 50, 255)
        light = 1.1 - 0.4 * d / 6
        return (_clamp(200 * light), _clamp(205 * light), _clamp(215 * light), 255)
    return 12, 12, pixel


# A brick picture's id holds the tag of its shape ("_rect_", "_tri_", "_circ_"): the brick-template
# editor's image window offers a template only the pictures of its shape's tag, and never an id
# whose last "_" begins "_nm" (a normal map). A normal-mapped picture of one of these is named
# after it, "<id>_nm_<n>", with its normal map "<id>_nm", so it carries the same tag. The gem's
# shine and the hinge sign are drawn over bricks, not as a brick, and carry no tag.
IMAGES = [
    ('brick_demo_rect_green', 'images/bricks/demo_green.png', rectangle((60, 170, 70), 0)),
    ('brick_demo_rect_yellow', 'images/bricks/demo_yellow.png', rectangle((220, 190, 50), 0)),
    ('brick_demo_rect_yellow_hit', 'images/bricks/demo_yellow_hit.png', rectangle((220, 190, 50), 1)),
    ('brick_demo_rect_red', 'images/bricks/demo_red.png', rectangle((200, 50, 45), 0)),
    ('brick_demo_rect_red_hit', 'images/bricks/demo_red_hit.png', rectangle((200, 50, 45), 1)),
    ('brick_demo_rect_red_hit2', 'images/bricks/demo_red_hit2.png', rectangle((200, 50, 45), 2)),
    ('brick_demo_tri_blue', 'images/bricks/demo_triangle.png', triangle()),
    ('brick_demo_circ_amber', 'images/bricks/demo_circle.png', circle()),
    ('brick_demo_rect_metal', 'images/bricks/demo_metal.png', metal()),
    ('brick_demo_rect_explosive', 'images/bricks/demo_explosive.png', explosive()),
    ('brick_demo_rect_gem', 'images/bricks/demo_gem.png', gem_brick()),
    ('brick_demo_gem_shine', 'images/bricks/demo_gem_shine.png', gem_shine()),
    ('brick_demo_hinge', 'images/bricks/demo_hinge.png', hinge()),
    # The lit bricks and their normal maps (see lit_picture).
    ('brick_demo_rect_slate_nm_1', 'images/bricks/demo_rect_slate.png', lit_picture(50, 26, (96, 112, 128))),
    ('brick_demo_rect_slate_nm_2', 'images/bricks/demo_rect_slate_hit.png', lit_picture(50, 26, (96, 112, 128),
                                                                                    cracks=2)),
    ('brick_demo_rect_slate_nm', 'images/bricks/demo_rect_slate_nm.png', normal_map(50, 26, _lit_rect_height)),
    ('brick_demo_tri_sand_nm_1', 'images/bricks/demo_tri_sand.png', lit_picture(50, 44, (120, 100, 90), _inside_tri)),
    ('brick_demo_tri_sand_nm', 'images/bricks/demo_tri_sand_nm.png',
     normal_map(50, 44, _lit_tri_height, _inside_tri)),
    ('brick_demo_circ_moss_nm_1', 'images/bricks/demo_circ_moss.png',
     lit_picture(50, 50, (90, 120, 100), _inside_circ)),
    ('brick_demo_circ_moss_nm', 'images/bricks/demo_circ_moss_nm.png',
     normal_map(50, 50, _lit_circ_height, _inside_circ)),
    # The plain pictures the brick-template editor offers for a new step of any template, one per
    # shape (its image window lists the ids holding "_rect_", "_tri_" or "_circ_").
    ('bricks_rect_blank', 'images/bricks/rect_blank.png', blank_rectangle()),
    ('bricks_tri_blank', 'images/bricks/tri_blank.png', blank_triangle()),
    ('bricks_circ_blank', 'images/bricks/circ_blank.png', blank_circle()),
]

# The brick pictures: a setting of their own ("demo_bricks") inside the group "bricks", whose
# children the brick-template editor's image window lists as settings up to the first that is not
# a group.
RESOURCES_GROUP = '  <group id="bricks">\n    <group id="demo_bricks">\n' + ''.join(
    '      <image id="%s" file="%s"/>\n' % (texture, path) for texture, path, _ in IMAGES) + '    </group>\n  </group>\n'


def _template(attrs, images, effects=''):
    text = '<brick_template ' + ''.join('%s="%s" ' % kv for kv in attrs) + '>\n'
    for hp, texture in images:
        text += '<image hp="%d" image_id="%s" rect="0 0 0 0" color="-1" />\n' % (hp, texture)
    return text + effects + '</brick_template>\n'


# The template the brick-template preview shows with the three editable kinds of effect data: it
# fades to alpha 60 and back (1 s a half-cycle, 400 ms of fading), floats on a small circle and
# carries a light.
PHASING_EFFECTS = (
    '<effect id="demo_phase" type="phasing_effect" phasing_period="1000" phasing_alpha="60" '
    'phasing_alpha_change_time="400" phasing_time_offset="0" />\n'
    '<effect id="demo_light" type="light_effect" big_radius="80" small_radius="10" color="#255 200 220 255" />\n'
    '<effect id="demo_float" type="float_effect" period="1500" amplitude="2" clockwise="true" />\n')


def _attrs(tid, shape=0, size='50 26', max_hp=1, score=10, flag=0, destruction='', gem=None, hard_side=20,
           feed_back='', invulnerable=''):
    attrs = [('id', tid), ('shape', shape), ('size', size), ('max_hp', max_hp), ('mass', 1), ('angle', 0),
             ('score', score), ('flag', flag), ('light_k', 1), ('physical_state', 4), ('move_restraint', '0 0'),
             ('hp_from_hard_side', hard_side), ('feed_back', feed_back), ('destruction_effect', destruction),
             ('sound', ''), ('invulnerable_sound', invulnerable)]
    if gem:
        attrs.append(('gem_effect', gem))
    return attrs


SETTINGS = ('<?xml version="1.0" encoding="UTF-8"?>\n<Q5Settings >\n<setting id="Demo" >\n<BrickTemplates >\n' +
            _template(_attrs('demo_circle', shape=2, size='30 30', score=15), [(1, 'brick_demo_circ_amber')]) +
            _template(_attrs('demo_explosive', destruction='brick_explosion', score=30),
                      [(1, 'brick_demo_rect_explosive')]) +
            _template(_attrs('demo_gem', gem='brick_gem_predraw_effect', score=20), [(1, 'brick_demo_rect_gem')]) +
            # Hit on its lower half three times it breaks, whatever its hit points; the ball rings on it.
            _template(_attrs('demo_hard_side', max_hp=3, score=40, flag=2, hard_side=3,
                             invulnerable='demo_ball_side'),
                      [(1, 'brick_demo_rect_red_hit2'), (2, 'brick_demo_rect_red_hit'), (3, 'brick_demo_rect_metal')]) +
            _template(_attrs('demo_immortal', flag=4 | 1, score=0), [(1, 'brick_demo_rect_metal')]) +
            _template(_attrs('demo_rect1'), [(1, 'brick_demo_rect_green')]) +
            _template(_attrs('demo_rect2', max_hp=2, score=20),
                      [(1, 'brick_demo_rect_yellow_hit'), (2, 'brick_demo_rect_yellow')]) +
            _template(_attrs('demo_rect3', max_hp=3, score=30),
                      [(1, 'brick_demo_rect_red_hit2'), (2, 'brick_demo_rect_red_hit'), (3, 'brick_demo_rect_red')]) +
            _template(_attrs('demo_shake', max_hp=2, score=20, feed_back='demo_shake'),
                      [(1, 'brick_demo_rect_red_hit'), (2, 'brick_demo_rect_red')]) +
            _template(_attrs('demo_size', max_hp=2, score=20, feed_back='demo_grow'),
                      [(1, 'brick_demo_rect_yellow_hit'), (2, 'brick_demo_rect_yellow')]) +
            _template(_attrs('demo_triangle', shape=1, size='50 43.301', score=15), [(1, 'brick_demo_tri_blue')]) +
            _template(_attrs('demo_phasing', score=10), [(1, 'brick_demo_rect_green')], PHASING_EFFECTS) +
            # The lit bricks: their pictures have normal maps.
            _template(_attrs('demo_lit_rect', max_hp=2, score=20),
                      [(1, 'brick_demo_rect_slate_nm_2'), (2, 'brick_demo_rect_slate_nm_1')]) +
            _template(_attrs('demo_lit_triangle', shape=1, size='50 43.301', score=15),
                      [(1, 'brick_demo_tri_sand_nm_1')]) +
            _template(_attrs('demo_lit_circle', shape=2, size='30 30', score=15), [(1, 'brick_demo_circ_moss_nm_1')]) +
            '</BrickTemplates>\n</setting>\n</Q5Settings>\n')

# The definitions the templates name, in "properties/effects.xml": the game effect a destroyed
# "demo_explosive" runs (a burst of sparks; its destruction data shows the same sparks) and the gem
# picture drawn over "demo_gem".
EFFECTS = (
    '  <effect id="brick_explosion" type="particle_effect" particle_effect="brick_explosion_sparks">\n'
    '    <particle id="brick_explosion_sparks"/>\n'
    '  </effect>\n'
    '  <effect id="brick_explosion_sparks" type="particle_effect">\n'
    '    <particle id="brick_explosion_sparks"/>\n'
    '  </effect>\n'
    # A grey puff, the second destruction effect the brick-template editor offers.
    '  <effect id="brick_puff" type="particle_effect" particle_effect="brick_puff_smoke">\n'
    '    <particle id="brick_puff_smoke"/>\n'
    '  </effect>\n'
    '  <effect id="brick_puff_smoke" type="particle_effect">\n'
    '    <particle id="brick_puff_smoke"/>\n'
    '  </effect>\n'
    '  <effect id="brick_gem_predraw_effect" type="gem_brick_effect" texture="brick_demo_gem_shine" pre_draw="true"/>\n'
    # The markers of bricks that may drop a bonus, by the brick's shape: golden glitter over it.
    + ''.join('  <effect id="%s" type="particle_effect" relative="true">\n'
              '    <particle id="brick_bonus_marker"/>\n'
              '  </effect>\n' % marker
              for marker in ('RectangleBonusParticle', 'TriangleBonusParticle', 'CircleBonusParticle',
                             'DefaultBonusParticle')))

# Their particle systems, in "properties/particle.xml": one burst of orange sparks, one grey puff.
PARTICLES = (
    '  <particle id="brick_explosion_sparks" tex_id="img_demo_spark" emission="24" start_speed_min="80"\n'
    '            start_speed_max="220" spread="6.28" life_time_min="250" life_time_max="500"\n'
    '            max_life_particles="24" size="1.2 0.8 0.2 0 0" start_color="#255 255 200 80"\n'
    '            end_color="#0 230 90 20" flags="4096"/>\n'
    '  <particle id="brick_puff_smoke" tex_id="img_demo_spark" emission="16" start_speed_min="20"\n'
    '            start_speed_max="60" spread="6.28" life_time_min="300" life_time_max="600"\n'
    '            max_life_particles="16" size="1.6 1.2 0.4 0 0" start_color="#200 200 200 200"\n'
    '            end_color="#0 120 120 120" flags="4096"/>\n'
    '  <particle id="brick_bonus_marker" tex_id="img_demo_spark" emission="12" start_speed_min="5"\n'
    '            start_speed_max="15" spread="6.28" life_time_min="500" life_time_max="800"\n'
    '            max_life_particles="10" size="0.8 0.6 0.2 0 0" start_color="#255 255 230 90"\n'
    '            end_color="#0 255 200 40" flags="2560"/>\n')

# The feedback templates the demo bricks name, in "properties/Templates.xml": a brick that grows by
# a quarter and slowly shrinks back, and one that shakes.
FEEDBACK_TEMPLATES = (
    '  <feed_back_templates>\n'
    '    <feed_back_template id="demo_grow" type="resize" awaking_time="200" sleeping_time="800"'
    ' resize_x="0.25" resize_y="0.25"/>\n'
    '    <feed_back_template id="demo_shake" type="random_shake" shake_time="300" new_pos_time="40"'
    ' random_offset_interval="8 6" random_min_limit="2 2"/>\n'
    '  </feed_back_templates>\n')

# The brick constants, in "properties/constants.xml": how long a killed movable brick stays shown,
# and the speed no movable brick exceeds.
BRICK_CONSTANTS = (
    '  <feed_back_bricks>\n'
    '    <phisycal_bricks pre_dead_delay="300"/>\n'
    '  </feed_back_bricks>\n'
    '  <max_brick_velocity max_vel="600"/>\n'
    '  <brick_connection image="brick_demo_hinge"/>\n')


# The destruction effects the brick-template editor offers, by their definitions' ids.
DESTRUCTION_EFFECTS = ('brick_explosion', 'brick_puff')

# The bonus kinds the editors offer, with the chance a new row starts with.
BONUS_OFFERS = (('demo_fast', 20), ('demo_slow', 20), ('demo_wide', 20), ('extra_points', 20), ('droid', 10),
                ('demo_cannon', 10))

# The offers of the editors' effect-list dialogs, "properties/brick_possible_effects.xml": under
# "BrickPossibleEffects" one element per effect type ("id" the type, "max_amount" how many of it one
# brick may carry, the rest the type's default parameters) holding the decorations offered; under
# "Bonuses" the bonus kinds a brick's bonus table may hold, with the chance a new row starts with.
BRICK_POSSIBLE_EFFECTS = (
    '<?xml version="1.0" encoding="utf-8"?>\n<AllPossibleEffect>\n'
    '  <BrickPossibleEffects>\n'
    '    <effect id="phasing_effect" type="phasing_effect" max_amount="1" phasing_period="1000" phasing_alpha="60"'
    ' phasing_alpha_change_time="400" phasing_time_offset="0">\n'
    '      <effect id="demo_phase" type="phasing_effect" phasing_period="1000" phasing_alpha="60"'
    ' phasing_alpha_change_time="400" phasing_time_offset="0"/>\n'
    '      <effect id="demo_phase_slow" type="phasing_effect" phasing_period="2500" phasing_alpha="30"'
    ' phasing_alpha_change_time="1000" phasing_time_offset="0"/>\n'
    '    </effect>\n'
    '    <effect id="light_effect" type="light_effect" max_amount="2" big_radius="80" small_radius="10"'
    ' color="#255 200 220 255">\n'
    '      <effect id="demo_light" type="light_effect" big_radius="80" small_radius="10" color="#255 200 220 255"/>\n'
    '      <effect id="demo_light_warm" type="light_effect" big_radius="60" small_radius="8"'
    ' color="#255 255 190 120"/>\n'
    '      <effect id="demo_light_cold" type="light_effect" big_radius="100" small_radius="12"'
    ' color="#255 120 200 255"/>\n'
    '    </effect>\n'
    '    <effect id="float_effect" type="float_effect" max_amount="1" period="1500" amplitude="2" clockwise="true">\n'
    '      <effect id="demo_float" type="float_effect" period="1500" amplitude="2" clockwise="true"/>\n'
    '    </effect>\n'
    '    <effect id="gem_brick_effect" max_amount="1">\n'
    '      <predefined_effect id="brick_gem_predraw_effect"/>\n'
    '    </effect>\n'
    '  </BrickPossibleEffects>\n'
    '  <BrickPossibleDestructionEffects>\n' +
    ''.join('    <effect id="%s"/>\n' % effect for effect in DESTRUCTION_EFFECTS) +
    '  </BrickPossibleDestructionEffects>\n'
    '  <Bonuses>\n' +
    ''.join('    <Bonus id="%s" chance="%d"/>\n' % bonus for bonus in BONUS_OFFERS) +
    '  </Bonuses>\n'
    '</AllPossibleEffect>\n')

# The bonus kinds a level's random bonus may turn into ("random_bonus" of a level, edited in the
# level editor's level properties), "properties/random_bonus_possible_effects.xml": the same kinds.
RANDOM_BONUS_POSSIBLE_EFFECTS = (
    '<?xml version="1.0" encoding="utf-8"?>\n<RandomBonusPossibleEffect>\n'
    '  <Bonuses>\n' +
    ''.join('    <Bonus id="%s" chance="%d"/>\n' % bonus for bonus in BONUS_OFFERS) +
    '  </Bonuses>\n'
    '</RandomBonusPossibleEffect>\n')
