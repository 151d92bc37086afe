"""Stand-in of the host's `tool.util.language_maps`: language aliases of task settings mapped to
the cloc language names they stand for."""

CLOC_LANGUAGE_MAPS = {
    "c": ["C", "C/C++ Header"],
    "cpp": ["C++", "C/C++ Header"],
    "objectivec": ["Objective C", "Objective C++", "C/C++ Header"],
    "js": ["JavaScript", "JSX"],
    "ts": ["TypeScript"],
    "python": ["Python"],
    "shell": ["Bourne Shell", "Bourne Again Shell", "C Shell", "Korn Shell", "zsh"],
    "golang": ["Go"],
}
