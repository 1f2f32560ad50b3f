#!/usr/bin/env bash
# Replays the file moves of the layering clean-up on a tree (run from the tree's root):
# the data-model controls go down from Audio/Plugin/GUI to DataModel/Controls, SkinUI gets
# folders by family, SkinModel.* joins SkinModel/. Each file is moved with git mv (a file
# already moved, or absent, is skipped) and every include of it in Source, Tests, Bench and
# Tools is rewritten to its new path. Running it twice changes nothing.
set -euo pipefail
cd "$(git rev-parse --show-toplevel)"

moved=()
move() { # move <old path under Source/> <new folder under Source/>
    local old=$1 dir=$2 new
    new=$dir/$(basename "$old")
    if [[ -e Source/$old ]]; then
        mkdir -p "Source/$dir"
        git mv "Source/$old" "Source/$new"
    fi
    moved+=("$old|$new")
}

controls() { # the pair <name>.h/.cpp from Audio/Plugin/GUI to DataModel/Controls
    for ext in h cpp; do move "Velmo/Audio/Plugin/GUI/$1.$ext" Velmo/DataModel/Controls; done
}
skinui() { # skinui <family folder> <unit>...: SkinUI/<unit>.h/.cpp into SkinUI/<family>
    local family=$1; shift
    for unit in "$@"; do
        for ext in h cpp; do
            if [[ -e Source/Velmo/AppEngine/SkinUI/$unit.$ext || -e Source/Velmo/AppEngine/SkinUI/$family/$unit.$ext ]]; then
                move "Velmo/AppEngine/SkinUI/$unit.$ext" "Velmo/AppEngine/SkinUI/$family"
            fi
        done
    done
}

for unit in ParamControl ActionControl BaseParamTextViewer BaseParamViewer BaseStringViewer; do
    controls $unit
done

# Param-bound controls and the connections that bind them.
skinui Controls SkinUIKnobs SkinUIPads SkinUIButtons SkinUIMeters SkinUIParamControls \
    SkinUIParamTexts SkinUISystemControls SkinUIConnections
# Texts, pictures, edit boxes, tooltips and fonts.
skinui Texts SkinUITextImage SkinUITextEditBox SkinUITooltips SkinUIFontAttributes
# Graphs, scales and what draws on a canvas or in 3-D (scripts included).
skinui Graphs SkinUIGraphs SkinUIScales SkinUIPaintCounts GraphicsValueTables SkinUISvg \
    SkinUIScriptViews CurrentDrawSurface
# Windows, the skin's root and sub-skins, and the lists that open them.
skinui Windows SkinUIWindows SkinUIWindowElements SkinUISkinRoot SkinUICollectionItemFactory \
    SubSkinPersistentData SkinWidgetOpenList SkinUIOpenCommands
# Containers, layout cells and the placement of what an element made.
skinui Layout SkinUIContainers SkinUILayout SkinUIPlacement
# Popup menus and the file menu.
skinui Menus SkinUIMenus SkinUIFileSelectMenu DirectoryMenuBuilder FakeMenu
# GUI actions run by type name, the dialog actions among them.
skinui Actions SkinUIActions SkinUIDialogActions SkinUIColorDialogAction
# Drag and drop and the clipboard.
skinui DragDrop SkinUIDragDrop ObjectDataTransfer ClipboardTransfer
# What every element shares: its steps, frame, interaction, rendering and attribute words.
skinui Elements SkinUIElementSteps SkinUIElementFrame SkinUIInteraction SkinUIRenderAttributes \
    SkinUIExposures UIAttributeTables CustomWidgetElements

for ext in h cpp; do move "Velmo/AppEngine/SkinModel.$ext" Velmo/AppEngine/SkinModel; done

# Rewrite the include lines (only lines that include, only the exact quoted path). A run of
# include lines whose other lines are in order is put in order again (only the rewritten lines
# move); any other run keeps its order.
printf '%s\n' "${moved[@]}" | python3 -c '
import subprocess, sys
moves = {}
for line in sys.stdin:
    old, _, new = line.strip().partition("|")
    if old.endswith(".h"):
        moves["\"%s\"" % old] = "\"%s\"" % new
files = subprocess.run(["git", "ls-files", "-z", "--", "Source", "Tests", "Bench", "Tools"],
                       capture_output=True, text=True, check=True).stdout.split("\0")
for path in files:
    if not path.endswith((".h", ".hpp", ".inl", ".c", ".cpp")):
        continue
    with open(path, encoding="utf-8", newline="") as handle:
        lines = handle.readlines()
    changed = False
    i = 0
    while i < len(lines):
        if not lines[i].lstrip().startswith("#include \""):
            i += 1
            continue
        j = i
        while j < len(lines) and lines[j].lstrip().startswith("#include \""):
            j += 1
        block = lines[i:j]
        rewritten = []
        for line in block:
            quoted = line[line.index("\""):line.rindex("\"") + 1]
            rewritten.append(line.replace(quoted, moves[quoted]) if quoted in moves else line)
        if rewritten != block:
            kept = [line for line, new in zip(block, rewritten) if line == new]
            if kept == sorted(kept):
                rewritten.sort()
            lines[i:j] = rewritten
            changed = True
        i = j
    if changed:
        with open(path, "w", encoding="utf-8", newline="") as handle:
            handle.writelines(lines)
'
