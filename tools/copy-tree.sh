#!/usr/bin/env bash
# Copies the tree's tracked files and new ones into the folder given, never
# build folders or other ignored files: what a package is built from.
set -euo pipefail
dest=$(realpath -m "$1")
mkdir -p "$dest"
cd "$(dirname "$0")/.."
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$dest"
