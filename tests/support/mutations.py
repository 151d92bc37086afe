"""Near-miss lines for differential tests of the C++ readers: a sample with a few pieces inserted or
characters deleted at random places."""


def mutate(rnd, text, pieces, edits):
    """`text` after `edits` random edits, each deleting one character or inserting one of `pieces`."""
    chars = list(text)
    for _ in range(edits):
        pos = rnd.randrange(len(chars) + 1)
        if rnd.random() < 0.5 and pos < len(chars):
            del chars[pos]
        else:
            chars.insert(pos, rnd.choice(pieces))
    return "".join(chars)
