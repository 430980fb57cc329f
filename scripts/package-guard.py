#!/usr/bin/env python3
"""Fails when a build uses a Debian package that the install lists do not bring in.

What a configured build uses is read from its CMakeCache.txt: the files CMake
found (libraries, programs, package configuration files) and the pkg-config
modules it asked for. Programs that the tests start and files loaded at run
time are named on the command line. Each of these is mapped to the package
that owns it (dpkg-query -S); every such package must be one of the listed
packages, something they pull in through Depends or Pre-Depends, or part of
every Debian system (Essential). A file that no package owns fails too: it
was installed by hand and a fresh machine will not have it.

usage: package-guard.py --packages P... [--programs X...] [--files GLOB...] BUILD_DIR...
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

# Programs are looked up where Debian's packages put them: one that only a
# hand-made installation (say under /usr/local) provides is not there on a
# fresh machine.
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
PKG_CONFIG_KEYWORDS = {"REQUIRED", "QUIET", "NO_CMAKE_PATH", "NO_CMAKE_ENVIRONMENT_PATH", "IMPORTED_TARGET", "GLOBAL"}


def cache_uses(build_dir):
    """(path, what) pairs for the files that the build in build_dir uses."""
    cache = os.path.join(build_dir, "CMakeCache.txt")
    source = None
    uses = []
    modules = []
    with open(cache, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^([^#/][^:]*):([A-Z]+)=(.*)$", line.rstrip("\n"))
            if not m:
                continue
            key, kind, value = m.groups()
            if key == "CMAKE_HOME_DIRECTORY":
                source = value
            elif kind == "FILEPATH" and value.startswith("/") and os.path.isfile(value):
                uses.append((value, key))
            elif kind == "PATH" and key.endswith("_DIR") and os.path.isdir(value):
                for config in glob.glob(os.path.join(value, "*[Cc]onfig.cmake")):
                    uses.append((config, key))
            elif key.startswith("__pkg_config_arguments_"):
                modules += [a for a in value.split(";") if a and a not in PKG_CONFIG_KEYWORDS]
    for module in sorted(set(modules)):
        name = re.split(r"[<>=\s]", module)[0]
        found = subprocess.run(["pkg-config", "--path", name], capture_output=True, text=True)
        if found.returncode == 0 and found.stdout.strip():
            uses.append((found.stdout.strip(), "pkg-config module " + name))
    own = [os.path.realpath(d) for d in (build_dir, source) if d]
    return [(p, w) for p, w in uses if not any(os.path.realpath(p).startswith(o + os.sep) for o in own)]


def owners(paths):
    """Maps each path to the packages that own it (empty when none does)."""
    result = {}
    candidates = {}
    for p in paths:
        forms = [p, os.path.realpath(p)]
        for f in list(forms):  # merged /usr: dpkg may know a file by either name
            if f.startswith("/usr/"):
                forms.append(f[len("/usr"):])
            else:
                forms.append("/usr" + f)
        candidates[p] = list(dict.fromkeys(forms))
    every = sorted({f for fs in candidates.values() for f in fs})
    out = subprocess.run(["dpkg-query", "-S"] + every, capture_output=True, text=True).stdout
    owned = {}
    for line in out.splitlines():
        if line.startswith("diversion ") or ": " not in line:
            continue
        pkgs, path = line.split(": ", 1)
        owned.setdefault(path, set()).update(p.strip().split(":")[0] for p in pkgs.split(","))
    for p, forms in candidates.items():
        result[p] = set()
        for f in forms:  # the first name that a package owns decides (a -dev symlink before its target)
            if f in owned:
                result[p] = owned[f]
                break
    return result


def installed_closure(listed):
    """Every installed package that the listed ones and the Essential ones pull in."""
    fmt = "${Package}\t${Essential}\t${db:Status-Abbrev}\t${Depends}\t${Pre-Depends}\t${Provides}\n"
    out = subprocess.run(["dpkg-query", "-W", "-f=" + fmt], capture_output=True, text=True, check=True).stdout
    depends, provided, roots = {}, {}, set(listed)
    for line in out.splitlines():
        name, essential, status, dep, predep, provides = (line.split("\t") + [""] * 6)[:6]
        if not status.startswith("ii"):
            continue
        depends[name] = [d for d in (dep + "," + predep).split(",") if d.strip()]
        for p in provides.split(","):
            if p.strip():
                provided.setdefault(p.split()[0], set()).add(name)
        if essential == "yes":
            roots.add(name)

    def alternatives(group):
        names = set()
        for alt in group.split("|"):
            n = alt.strip().split()[0].split(":")[0] if alt.strip() else ""
            if n in depends:
                names.add(n)
            names |= provided.get(n, set())
        return names

    seen, todo = set(), [r for r in roots if r in depends]
    while todo:
        n = todo.pop()
        if n in seen:
            continue
        seen.add(n)
        for group in depends[n]:
            todo += [a for a in alternatives(group) if a not in seen]
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--packages", nargs="+", required=True)
    parser.add_argument("--programs", nargs="*", default=[])
    parser.add_argument("--files", nargs="*", default=[])
    parser.add_argument("build_dirs", nargs="*")
    args = parser.parse_args()

    uses, problems = [], []
    for d in args.build_dirs:
        uses += [(p, f"{w} in {d}") for p, w in cache_uses(d)]
    for program in args.programs:
        found = shutil.which(program, path=SYSTEM_PATH)
        if found:
            uses.append((found, "program " + program))
        else:
            problems.append(f"program {program} is not installed")
    for pattern in args.files:
        found = glob.glob(pattern)
        uses += [(p, "run-time file") for p in found]
        if not found:
            problems.append(f"no file matches {pattern}")

    closure = installed_closure(args.packages)
    missing = set(args.packages) - closure
    problems += [f"listed package {p} is not installed" for p in sorted(missing)]
    by_path = owners(sorted({p for p, _ in uses}))
    for path, what in uses:
        pkgs = by_path.get(path, set())
        if not pkgs:
            problems.append(f"{path} ({what}) belongs to no Debian package")
        elif not pkgs & closure:
            problems.append(f"{path} ({what}) comes from {', '.join(sorted(pkgs))}, "
                            "which the package lists neither name nor pull in")
    for p in dict.fromkeys(problems):
        print("package guard: " + p, file=sys.stderr)
    if problems:
        print("package guard: add the packages to scripts/deps.sh", file=sys.stderr)
        return 1
    print(f"package guard: {len(set(p for p, _ in uses))} files and programs, all from listed packages")
    return 0


if __name__ == "__main__":
    sys.exit(main())
