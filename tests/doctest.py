"""Runs the commands of the documentation, so that it cannot drift from the
programs: every fenced block of README.md, docs/ and examples/ whose info
string is sh (or bash) or python, in a scratch copy of the example folders
with the built programs on the PATH. A block not meant to run says so in its
info string ("sh norun"). HTML comments steer the run and stay invisible on
the rendered page:

  <!-- doctest: cd DIR -->   the blocks below start in DIR (relative to the
                             scratch copy's top, which holds examples/ and
                             build/ as the source tree does)
  <!-- doctest: output -->   the text below (a fenced block, or the lines up
                             to the next blank line, such as a table) is what
                             the block above prints, exactly

Shell blocks run one by one under bash with -e and pipefail, each from the
current folder of the page. The python blocks of a page run as one session,
in order, with the interpreter the module was built for and the module on
PYTHONPATH. The first failure ends the page with the block's line, its
output and its status.

  doctest.py --source DIR --build DIR --python PYTHON [page.md ...]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 600
FENCE = re.compile(r"^(```+)\s*([^`]*)$")
DIRECTIVE = re.compile(r"^<!--\s*doctest:\s*(\S+)\s*(.*?)\s*-->\s*$")


class Block:
    def __init__(self, line, lang, flags, text, folder):
        self.line = line  # line number of the opening fence
        self.lang = lang
        self.flags = flags
        self.text = text
        self.folder = folder
        self.expected = None  # the output it must print, when the page gives it


def blocks(path):
    """The runnable blocks of a page, with their folders and expected output."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    folder = "."
    want_output = False
    i = 0
    while i < len(lines):
        line = lines[i]
        d = DIRECTIVE.match(line)
        if d:
            if d.group(1) == "cd":
                folder = d.group(2) or "."
            elif d.group(1) == "output":
                if not found:
                    raise SystemExit(f"{path}:{i + 1}: an output with no block before it")
                want_output = True
            else:
                raise SystemExit(f"{path}:{i + 1}: unknown doctest directive {d.group(1)!r}")
            i += 1
            continue
        m = FENCE.match(line)
        if not m:
            if want_output and line.strip():
                # Unfenced output (a table): the lines up to a blank line.
                j = i
                while j < len(lines) and lines[j].strip():
                    j += 1
                found[-1].expected = "\n".join(lines[i:j]) + "\n"
                want_output = False
                i = j
            else:
                i += 1
            continue
        fence, info = m.group(1), m.group(2).split()
        j = i + 1
        while j < len(lines) and not lines[j].startswith(fence):
            j += 1
        text = "\n".join(lines[i + 1 : j]) + "\n"
        if want_output:
            found[-1].expected = text
            want_output = False
        elif info and info[0] in ("sh", "bash", "python") and "norun" not in info[1:]:
            found.append(Block(i + 1, "python" if info[0] == "python" else "sh", info[1:], text, folder))
        i = j + 1
    return found


def scratch(source, build):
    """A scratch top folder: a copy of examples/, and build/ linked."""
    top = tempfile.mkdtemp(prefix="vantorik-doctest-")
    shutil.copytree(os.path.join(source, "examples"), os.path.join(top, "examples"), symlinks=True)
    os.symlink(build, os.path.join(top, "build"))
    return top


def report(page, block, what, out):
    print(f"{page}:{block.line}: {what}", file=sys.stderr)
    print("---- block\n" + block.text + "---- output\n" + out, file=sys.stderr, end="")


def runpage(page, args, env):
    top = scratch(args.source, args.build)
    try:
        found = blocks(page)
        python = [b for b in found if b.lang == "python"]
        for b in found:
            if b.lang != "sh":
                continue
            r = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", b.text], cwd=os.path.join(top, b.folder),
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
            out = r.stdout.decode("utf-8", "replace")
            if r.returncode != 0:
                report(page, b, f"the block ended with status {r.returncode}", out)
                return False
            if b.expected is not None and out != b.expected:
                report(page, b, "the block printed other than the page shows", out)
                print("---- the page shows\n" + b.expected, file=sys.stderr, end="")
                return False
        if python:
            # One session; a marker line after each block splits the output.
            marker = "----doctest-block-end----"
            script = "".join(b.text + f"\nprint({marker!r}, flush=True)\n" for b in python)
            r = subprocess.run([args.python, "-c", script], cwd=os.path.join(top, python[0].folder), env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
            outs = r.stdout.decode("utf-8", "replace").split(marker + "\n")
            for k, b in enumerate(python):
                if k >= len(outs) - 1:
                    report(page, b, f"the python session ended with status {r.returncode}",
                           (outs[k] if k < len(outs) else "") + r.stderr.decode("utf-8", "replace"))
                    return False
                if b.expected is not None and outs[k] != b.expected:
                    report(page, b, "the block printed other than the page shows", outs[k])
                    print("---- the page shows\n" + b.expected, file=sys.stderr, end="")
                    return False
        print(f"{page}: {len(found)} blocks ran")
        return True
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--build", required=True)
    p.add_argument("--python", required=True)
    p.add_argument("pages", nargs="*")
    args = p.parse_args()
    args.source = os.path.abspath(args.source)
    args.build = os.path.abspath(args.build)
    pages = args.pages or sorted(
        [os.path.join(args.source, "README.md")]
        + [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(args.source, "docs")) for f in fs if f.endswith(".md")]
        + [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(args.source, "examples")) for f in fs
           if f.endswith(".md")])

    # The built programs first on the PATH, and python3 the interpreter the
    # module was built for.
    shim = tempfile.mkdtemp(prefix="vantorik-doctest-bin-")
    os.symlink(args.python, os.path.join(shim, "python3"))
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join([shim, args.build, os.path.join(args.build, "tools"), env.get("PATH", "")])
    env["PYTHONPATH"] = os.path.join(args.build, "python")
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["MPLBACKEND"] = "Agg"
    try:
        failed = [page for page in pages if not runpage(page, args, env)]
    finally:
        shutil.rmtree(shim, ignore_errors=True)
    if failed:
        print("doc commands failed in: " + ", ".join(os.path.relpath(f, args.source) for f in failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
