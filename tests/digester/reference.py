"""Independent reference of the fingerprint rules: Python's join, encode and hashlib."""
import hashlib


def sha1_of_items(items, key=None):
    """Digest of an item list: joined with "-", the key item last when set; text UTF-8 cannot encode
    goes in as its repr without the quotes."""
    items = list(items) + ([key] if key else [])
    joined = "-".join(items)
    try:
        data = joined.encode("UTF-8")
    except UnicodeEncodeError:
        data = repr(joined)[1:-1].encode("UTF-8")
    return hashlib.sha1(data).hexdigest()
