#!/usr/bin/env python3
"""Every file, make target and command option that README.md and docs/*.md name exists.

Checked: Markdown links and images to local files; paths of this repository in backticks
(src/..., tests/..., scripts/..., a glob matching at least one file; a name without its
extension stands for its files); `make TARGET`, against the
Makefile's targets; `quorvel --OPTION` and `quorvel-mcp-server --OPTION`, against the options the
programs' sources know. Prints each problem with its file and line and exits 1 when there is one.
"""
import glob
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
docs = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))
repo_dirs = ("src/", "tests/", "scripts/", "bench/", "docs/", "cmake/", "packaging/", "resources/", ".ci/")

makefile = open(os.path.join(root, "Makefile"), encoding="utf-8").read()
make_targets = set(re.findall(r"^([A-Za-z][\w.-]*):", makefile, re.M))

def program_sources(folder):
    text = []
    for path in glob.glob(os.path.join(root, "src", folder, "**", "*.cpp"), recursive=True):
        text.append(open(path, encoding="utf-8", errors="replace").read())
    return "\n".join(text)

# The app's options are read where its command line is taken apart (main and the instance service).
options = {"quorvel": program_sources("App") + open(os.path.join(root, "src/Platform/AppInstanceService.cpp"), encoding="utf-8").read(),
           "quorvel-mcp-server": program_sources("Relay")}

problems = []
def problem(doc, line_no, text):
    problems.append("%s:%d: %s" % (os.path.relpath(doc, root), line_no, text))

for doc in docs:
    base = os.path.dirname(doc)
    in_code = False
    for n, line in enumerate(open(doc, encoding="utf-8"), 1):
        if line.startswith("```"):
            in_code = not in_code
        for target in re.findall(r"!?\[[^\]]*\]\(([^)\s]+)\)", line):
            if re.match(r"[a-z]+://|mailto:|#", target):
                continue
            path = target.split("#", 1)[0]
            if not os.path.exists(os.path.normpath(os.path.join(base, path))):
                problem(doc, n, "link to a missing file: " + target)
        spans = re.findall(r"`([^`]+)`", line) if not in_code else [line.strip()]
        for span in spans:
            for word in span.split():
                word = word.rstrip(".,;:)")
                if word.startswith(repo_dirs) and not re.search(r"[<>$]|\.\.\.|…", word):
                    if not glob.glob(os.path.join(root, word)) and not glob.glob(os.path.join(root, word) + ".*"):
                        problem(doc, n, "names a missing path: " + word)
            for target in re.findall(r"(?:^|\s)make ([a-z][\w-]*)", span):
                if target not in make_targets:
                    problem(doc, n, "names a make target the Makefile lacks: make " + target)
            for program, option in re.findall(r"(?:^|[\s/])(quorvel(?:-mcp-server)?) (--[a-z][a-z-]*)", span):
                if '"%s"' % option[2:] not in options[program] and '"%s"' % option not in options[program]:
                    problem(doc, n, "names an option %s does not know: %s" % (program, option))

for p in problems:
    print(p)
print("%d files checked, %d problems" % (len(docs), len(problems)))
sys.exit(1 if problems else 0)
