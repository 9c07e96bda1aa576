#!/usr/bin/python3
"""Checks that scripts/deb_src_entry, which gives scripts/setup the address
of its source packages, takes that address from the machine's own package
sources: sample apt directories in one-line and deb822 form, each with the
entry the script must print, or without a usable entry and the script's
refusal.

Prints one PASS or FAIL line per case; exits 1 on a failure."""
import os
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(REPO, "scripts", "deb_src_entry")
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


def entry(uri, *extra):
    return "\n".join(["Types: deb-src", f"URIs: {uri}", "Suites: bookworm trixie",
                      "Components: main", *extra])


DEB822_DEFAULT = f"""Types: deb
URIs: http://mirror.example/debian
#URIs: http://snapshot.example/archive/debian/20250520T000000Z
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEYRING}

Types: deb
URIs: http://security.mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: {KEYRING}
"""

ONE_LINE = """# deb http://old.example/debian bookworm main
deb-src http://src-only.example/debian bookworm main
deb http://security.mirror.example/debian-security bookworm-security main
deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://mirror.example/debian bookworm main contrib
"""

DEB822_KEY_BLOCK = """Types: deb
URIs: http://mirror.example/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPL0BUBEADmW5NdOOHwPIJlgPu6JDcKw/NZJPR8lsD9K7UgrTLGYCOsELPe
 -----END PGP PUBLIC KEY BLOCK-----
"""

CASES = [  # name, {path under the apt directory: text}, expected entry or None
    ("deb822 default entries: the main mirror, not a commented-out one nor the security one",
     {"sources.list.d/debian.sources": DEB822_DEFAULT},
     entry("http://mirror.example/debian", f"Signed-By: {KEYRING}")),
    ("one-line entries: comments, deb-src and other suites passed over, options read",
     {"sources.list": ONE_LINE},
     entry("http://mirror.example/debian", "Signed-By: /etc/apt/keyrings/local.gpg")),
    ("a proxy in front of the mirror, in sources.list.d",
     {"sources.list.d/proxy.list": "deb http://apt-proxy.example:3142/debian bookworm main\n"},
     entry("http://apt-proxy.example:3142/debian")),
    ("sources.list comes before sources.list.d",
     {"sources.list": "deb http://first.example/debian bookworm main\n",
      "sources.list.d/a.sources": DEB822_DEFAULT},
     entry("http://first.example/debian")),
    ("a disabled stanza and one without main are passed over",
     {"sources.list.d/debian.sources":
      "Types: deb\nURIs: http://disabled.example/debian\nSuites: bookworm\nComponents: main\n"
      "Enabled: no\n\n"
      "Types: deb\nURIs: http://contrib.example/debian\nSuites: bookworm\nComponents: contrib\n\n"
      "types: deb deb-src\nuris: http://mirror.example/debian http://second.example/debian\n"
      "suites: bookworm\ncomponents: non-free main\n"},
     entry("http://mirror.example/debian")),
    ("an unsigned local mirror stays trusted",
     {"sources.list": "deb [trusted=yes] http://local.example/debian bookworm main\n"},
     entry("http://local.example/debian", "Trusted: yes")),
    ("a key block given in Signed-By is carried whole",
     {"sources.list.d/debian.sources": DEB822_KEY_BLOCK},
     entry("http://mirror.example/debian", *DEB822_KEY_BLOCK.split("\n", 4)[4].splitlines())),
    ("files of other names are not read",
     {"sources.list.d/old.list.save": "deb http://old.example/debian bookworm main\n",
      "sources.list.d/debian.sources.disabled": DEB822_DEFAULT,
      "sources.list.d/proxy.list": "deb http://mirror.example/debian bookworm main\n"},
     entry("http://mirror.example/debian")),
    ("no entry for the release's main is refused",
     {"sources.list": "deb http://mirror.example/debian bullseye main\n"
                      "deb-src http://mirror.example/debian bookworm main\n"},
     None),
    ("no package sources at all are refused", {}, None),
]


def run_case(tmp, index, files):
    apt_dir = os.path.join(tmp, f"apt{index}")
    os.makedirs(os.path.join(apt_dir, "sources.list.d"))
    for path, text in files.items():
        with open(os.path.join(apt_dir, path), "w") as f:
            f.write(text)
    return subprocess.run([SCRIPT, "bookworm", apt_dir], capture_output=True, text=True)


def main():
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for index, (name, files, expected) in enumerate(CASES):
            proc = run_case(tmp, index, files)
            if expected is None:
                fault = None if proc.returncode == 1 and "bookworm main" in proc.stderr else \
                    f"exit {proc.returncode}, output {proc.stdout!r}, error {proc.stderr!r}"
            else:
                fault = None if proc.returncode == 0 and proc.stdout == expected + "\n" else \
                    f"exit {proc.returncode}, printed\n{proc.stdout}{proc.stderr}\nexpected\n{expected}"
            failed |= fault is not None
            print(f"PASS {name}" if fault is None else f"FAIL {name}: {fault}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
