#!/usr/bin/env bash
# Fails when a source file includes a folder above its own. The order, from
# the bottom: each folder may include itself and the folders listed after it.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A may_include=(
    [platform]=""
    [base]="platform"
    [render]="base platform"
    [race]="render base platform"
    [world]="render base platform"
    [worldgen]="world render base platform"
    [units]="world render base platform"
    [shell]="race worldgen units world render base platform"
    [tools]="shell race worldgen units world render base platform"
)

status=0
for folder in "${!may_include[@]}"; do
    allowed=" $folder ${may_include[$folder]} "
    while IFS= read -r line; do
        file=${line%%:*}
        target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
        top=${target%%/*}
        if [ "$top" = "$target" ] || [[ "$allowed" != *" $top "* ]]; then
            echo "$file includes $target: $folder/ may include only $folder/ and ${may_include[$folder]:-nothing else}" >&2
            status=1
        fi
    done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder"/*.cpp "$folder"/*.h "$folder"/*.c 2>/dev/null || true)
done
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
