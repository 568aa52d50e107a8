"""The background editor's window and its data, written by scripts/demo-data/bge (main below):
- "scripts/bge/main.lua": builds the window "bge_main_window" through q5.bge, makes it the screen,
  reads the backgrounds, and answers the confirmation windows (bge_dialog_action: a button
  "answer_N" ends the window with N, Enter with 1, Escape with 0);
- in "properties/gui.xml": the window "bge_main_window" (1270 x 868) with "background_widget"
  (where the canvases go: the game's level field, 800 x 600, whose top left corner is the origin
  the game draws a level's background from; at the field's height on the game's screen, left of
  the tool panel) and the movable tool panel
  "panel_tools" (a "panel_widget") holding "main_panel" with four pages (resources, object,
  animation, backgrounds), "radio_group_tools", "list_objects" and "button_exit"; the confirmation
  windows "dialog_remove_object", "dialog_delete_path", "dialog_tile_object" (its choices
  "radio_group_tile": the answer is the chosen anchor, 1 to 6),
  "dialog_warning_before_unset_snap", "dialog_remove_background", "dialog_save_before_exit"
  (its "label_question" names the background through "%s"; answers 0 cancel, 1 save, 2 save all,
  3 do not save, 4 exit at once) and the message "dialog_cannot_save_backgrounds";
- "bge_groups.xml": the resource groups the editor offers ("Demo", "decor_demo").
"""
import os

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data')

MAIN_LUA = '''-- The background editor (the program's "bge" mode): its window fills the screen and shows the
-- backgrounds of "properties/backgrounds.xml". Written by scripts/demo-data/bge.
local app = wz.core.g_Application

local function text(value)
  if value == nil then return '' end
  if type(value) == 'string' or type(value) == 'number' then return tostring(value) end
  return value.c_str()
end

-- The confirmation windows: a button "answer_N" ends the window with N; Enter answers 1 and
-- Escape 0 (the editor hands them over as actions). A window with the choices "radio_group_tile"
-- answers a yes (1) with the chosen line's number instead, 1 to 6.
local function answer(window, n)
  if n == 1 then
    local choices = window.GetWidget('radio_group_tile', true).get()
    choices = choices and __cast(choices, wz.gui.CRadioButtonGroupWidget)
    if choices then n = choices.GetChecked() + 1 end
  end
  window.EndModal(n)
end

function bge_dialog_action(window, action, sender)
  local name = text(action)
  if name == 'key_down_enter' then
    answer(window, 1)
  elseif name == 'key_down_escape' then
    window.EndModal(0)
  elseif name == 'pressed' and sender then
    local n = string.match(text(sender.GetId()), '^answer_(%d)$')
    if n then answer(window, tonumber(n)) end
  end
end

local settings = app.GetSettings()
local gui = settings.GetChildRef('GUI', false)
local element = gui and gui.GetChildByAttributeRef('window', 'id', 'bge_main_window', true)
if not element then
  print('bge/main.lua: no window "bge_main_window" in the GUI settings')
  io.stdout:flush()
  return
end
local window = q5.bge.CBackgroundEditorMainWindow()
window.Load(element, settings.GetChild('GUITemplates', false))
window.UpdateLayout()
app.SetMainWindow(window)
window.LoadBackgrounds()
'''

BGE_GROUPS = '''<?xml version="1.0" encoding="utf-8"?>
<!-- The resource groups the background editor offers; written by scripts/demo-data/bge. -->
<bge_groups>
  <group id="Demo"/>
  <group id="decor_demo"/>
</bge_groups>
'''


def row(label, widget):
    # The label column is as wide as its longest caption ("Description") so the edits line up.
    return ('<hbox><label_widget label_template="demo_label" text="%s" width="130"/>%s</hbox><spacer height="4"/>'
            % (label, widget))


def edit(ident, width=110):
    return '<edit_widget id="%s" edit_template="demo_edit" width="%d" height="24"/>' % (ident, width)


def check(ident, caption):
    return ('<checkbox_widget id="%s" checkbox_template="demo_check" text="%s"/><spacer height="4"/>'
            % (ident, caption))


def button(ident, caption, width=220):
    return ('<button_widget id="%s" button_template="demo_button" text="%s" width="%d" height="28"/>'
            '<spacer height="4"/>' % (ident, caption, width))


def pair(first, second):
    """Two buttons side by side: (id, caption) each."""
    return ('<hbox><button_widget id="%s" button_template="demo_button" text="%s" width="150" height="28"/>'
            '<spacer width="6"/><button_widget id="%s" button_template="demo_button" text="%s" width="150"'
            ' height="28"/></hbox><spacer height="4"/>' % (first + second))


def combo(ident, width=220, lines=()):
    strings = ''.join('<string text="%s"/>' % line for line in lines)
    return ('<combobox_widget id="%s" combobox_template="demo_combo" width="%d" list_height="6" layer="2">'
            '<strings>%s</strings></combobox_widget>' % (ident, width, strings))


def label(ident, caption):
    return '<label_widget id="%s" label_template="demo_label" text="%s" width="110"/>' % (ident, caption)


# A combo box's list opens downwards over the widgets after it, which are drawn over it: each page
# ends with its combo boxes, side by side, with room for their lists below.
PAGE_RESOURCES = ''.join([
    '<list_widget id="list_images" list_template="demo_list" list_height="8" width="220"/>', '<spacer height="6"/>',
    '<image_box_widget id="preview_window" width="220" height="160"/>', '<spacer height="6"/>',
    '<label_widget label_template="demo_label" text="Group"/>', combo('list_groups'),
])

PAGE_OBJECT = ''.join([
    row('Name', edit('edit_name', 190)), row('Description', edit('edit_description', 190)),
    row('Width', edit('edit_width', 190)), row('Height', edit('edit_height', 190)),
    row('X', edit('edit_position_x', 190)), row('Y', edit('edit_position_y', 190)),
    row('Angle', edit('edit_angle', 190)), row('Layer', edit('edit_layer', 190)),
    row('Red', edit('edit_color_r', 190)), row('Green', edit('edit_color_g', 190)),
    row('Blue', edit('edit_color_b', 190)), row('Alpha', edit('edit_color_a', 190)),
    row('Begin time', edit('edit_begin_time', 190)),
    check('checkbox_no_drag', 'No drag'), check('check_fix_emiter', 'Fix emitter'),
    check('checkbox_additive', 'Additive'), check('checkbox_vertical_flip', 'Vertical flip'),
    check('checkbox_horizontal_flip', 'Horizontal flip'),
    pair(('button_remove_object', 'Remove'), ('button_tile_object', 'Tile')),
])

PAGE_ANIMATION = ''.join([
    check('checkbox_interpolate_animation', 'Interpolate'),
    pair(('button_insert_keypoint', 'Insert key'), ('button_remove_keypoint', 'Remove key')),
    '<hbox>', label('label_key_point_cur_pos', '-----'), label('label_left_key_point_pos', '-----'), '</hbox>',
    '<hbox>', label('label_right_key_point_pos', '-----'), edit('edit_key_point_new_pos'), '</hbox>',
    '<spacer height="6"/>',
    pair(('button_play', 'Play'), ('button_play_all', 'Play all')),
    pair(('button_stop', 'Stop'), ('button_pause', 'Pause')),
    pair(('button_copy_animation', 'Copy anim'), ('button_paste_animation', 'Paste anim')),
    check('checkbox_snap', 'Snap to path'), row('Path name', edit('edit_path_name')),
    check('checkbox_lock_path', 'Closed path'), check('checkbox_line_path', 'Straight segment'),
    pair(('button_insert_path_point', 'Insert point'), ('button_delete_path_point', 'Delete point')),
    '<spacer height="6"/><hbox><label_widget label_template="demo_label" text="Behaviour" width="150"/>',
    '<spacer width="6"/><label_widget label_template="demo_label" text="Path" width="150"/></hbox>',
    # The behaviour's lines in the order of its numbers: 0 once, 1 loop, 2 there and back, 3 backwards.
    '<hbox>', combo('combobox_animbehavior', 150, ('Once', 'Loop', 'Bounce', 'Backwards')), '<spacer width="6"/>',
    combo('combobox_path', 150), '</hbox>',
])

PAGE_BACKGROUNDS = ''.join([
    '<list_widget id="list_backgrounds" list_template="demo_list" list_height="8" width="220"/>',
    '<spacer height="6"/>',
    row('Name', edit('edit_background_name')),
    button('button_add_background', 'Add background'), button('button_remove_background', 'Remove background'),
    button('button_load', 'Load'), pair(('button_save', 'Save'), ('button_save_all', 'Save all')),
    check('checkbox_maintain_ratio', 'Keep ratio'), check('checkbox_drag_with_states', 'Drag with states'),
    check('checkbox_show_paths', 'Show paths'),
    '<label_widget label_template="demo_label" text="Setting"/>', combo('combobox_settings'),
])


# Wide enough for the longest answer ("Do not save", 120 pixels of the demo font) on the button's
# face, inside its 2-pixel rim.
ANSWER_WIDTH = 140


def question(ident, text, answers, choices=''):
    buttons = '<spacer width="8"/>'.join(
        '<button_widget id="answer_%d" button_template="demo_button" text="%s" width="%d"/>'
        % (n, caption, ANSWER_WIDTH) for n, caption in answers)
    return ('  <window id="%s" window_template="demo_window" orient="vertical" lua="main" '
            'on_action_script="bge_dialog_action">\n'
            '      <label_widget id="label_question" label_template="demo_label" text="%s"/>\n'
            '      <spacer height="12"/>\n%s'
            '      <hbox pack="center">%s</hbox>\n'
            '  </window>\n' % (ident, text, choices, buttons))


# Where tiling starts, in the order of the tile answers 1 to 6.
TILE_CHOICES = ('      <radio_group_widget id="radio_group_tile" checkbox_template="demo_check" columns_count="2">\n'
                '        <buttons><top_left caption="Top left"/><top_right caption="Top right"/>'
                '<bottom_left caption="Bottom left"/><bottom_right caption="Bottom right"/>'
                '<centre caption="Centre"/><here caption="Where it stands"/></buttons>\n'
                '      </radio_group_widget>\n'
                '      <spacer height="12"/>\n')


YES_NO = [(1, 'Yes'), (0, 'No')]

# The canvas of a background: the game draws a level's background from the top left corner of its
# level field ("q5_level_widget" of "q5_game_window", 800 x 600), so a canvas is that field.
LEVEL_FIELD = (800, 600)
CANVAS = (40, 120) + LEVEL_FIELD

GUI = ('  <window id="bge_main_window" width="1270" height="868">\n'
       + '    <background_widget x="%d" y="%d" width="%d" height="%d" layer="1"/>\n' % CANVAS +
       '    <panel_widget id="panel_tools" back_image="bge_timeline_back" abs_pos="true" x="880" y="4" width="386"'
       ' height="860" layer="2" orient="vertical">\n'
       '      <insets left="8" right="8" top="8" bottom="8"/>\n'
       '      <tab_widget id="main_panel" tab_template="demo_tabs" height="540">\n'
       '        <tabs>\n'
       '          <tab id="page_resources" caption="Res" orient="vertical">' + PAGE_RESOURCES + '</tab>\n'
       '          <tab id="page_object" caption="Obj" orient="vertical">' + PAGE_OBJECT + '</tab>\n'
       '          <tab id="page_animation" caption="Anim" orient="vertical">' + PAGE_ANIMATION + '</tab>\n'
       '          <tab id="page_backgrounds" caption="Bgs" orient="vertical">' + PAGE_BACKGROUNDS + '</tab>\n'
       '        </tabs>\n'
       '      </tab_widget>\n'
       '      <spacer height="6"/>\n'
       '      <radio_group_widget id="radio_group_tools" checkbox_template="demo_check" columns_count="2">\n'
       '        <buttons><select caption="Select"/><new_path caption="New path"/><edit_path caption="Edit path"/>'
       '<transform caption="Transform"/></buttons>\n'
       '      </radio_group_widget>\n'
       '      <spacer height="6"/>\n'
       '      <list_widget id="list_objects" list_template="demo_list" list_height="3" width="230"/>\n'
       '      <spacer height="6"/>\n'
       '      <button_widget id="button_exit" button_template="demo_button" text="Exit" width="230" height="28"/>\n'
       '    </panel_widget>\n'
       '  </window>\n'
       + question('dialog_remove_object', 'Remove the selected object?', YES_NO)
       + question('dialog_delete_path', 'Delete the selected path?', YES_NO)
       + question('dialog_tile_object', 'Tile the selected object over the background from:',
                  [(1, 'Tile'), (0, 'Cancel')], TILE_CHOICES)
       + question('dialog_warning_before_unset_snap', 'The object leaves its path. Go on?', YES_NO)
       + question('dialog_remove_background', 'Remove this background from the file?', YES_NO)
       + question('dialog_save_before_exit', 'Save the changes of %s?',
                  [(1, 'Save'), (2, 'Save all'), (3, 'Do not save'), (4, 'Exit now'), (0, 'Cancel')])
       + question('dialog_cannot_save_backgrounds', 'The backgrounds file cannot be written.', [(1, 'OK')]))

BLOCK_BEGIN = '  <!-- The background editor\'s window and questions: written by scripts/demo-data/bge. -->\n'
BLOCK_END = '  <!-- End of the background editor\'s window and questions. -->\n'


def write(path, text):
    full = os.path.join(DATA, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8', newline='') as f:
        f.write(text)


def write_block(path, block):
    """Replaces this module's marked block of a shared property file (or adds it before the root's end)."""
    full = os.path.join(DATA, path)
    with open(full, encoding='utf-8', newline='') as f:
        text = f.read()
    # The block stays where it stands (the other generators' blocks keep their places); a new one
    # goes before the root's end.
    if BLOCK_BEGIN in text and BLOCK_END in text:
        end = text.index(BLOCK_BEGIN)
        text = text[:end] + text[text.index(BLOCK_END) + len(BLOCK_END):]
    else:
        end = text.rindex('</')
    write(path, text[:end] + BLOCK_BEGIN + block + BLOCK_END + text[end:])


def main():
    write('scripts/bge/main.lua', MAIN_LUA)
    write('bge_groups.xml', BGE_GROUPS)
    write_block('properties/gui.xml', GUI)
