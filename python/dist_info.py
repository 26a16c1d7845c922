# SPDX-License-Identifier: BSD-2-Clause
"""dist_info.py PYPROJECT FOLDER VERSION: the package's .dist-info, from the
metadata of pyproject.toml, for the installs that pip does not make, so
that importlib.metadata and pip know the module. No RECORD: pip leaves
alone what it did not install."""
import os
import sys
import tomllib

with open(sys.argv[1], "rb") as f:
    project = tomllib.load(f)["project"]
if project["version"] != sys.argv[3]:
    sys.exit("dist_info.py: pyproject.toml gives version %s, the build %s" % (project["version"], sys.argv[3]))
folder = os.path.join(sys.argv[2], "%s-%s.dist-info" % (project["name"], project["version"]))
os.makedirs(folder, exist_ok=True)
fields = [("Metadata-Version", "2.1"), ("Name", project["name"]), ("Version", project["version"]),
          ("Summary", project["description"]), ("License", project["license"]["text"]),
          ("Requires-Python", project["requires-python"])]
with open(os.path.join(folder, "METADATA"), "w", encoding="utf-8") as f:
    f.write("".join("%s: %s\n" % field for field in fields))
with open(os.path.join(folder, "top_level.txt"), "w", encoding="utf-8") as f:
    f.write("big5cns\n")
