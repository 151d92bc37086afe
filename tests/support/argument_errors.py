"""Wrong calls of C++ methods checked against a Python model with the same signature."""
import pytest


def assert_same_type_error(model, real, secret):
    """`real()` raises the TypeError text that `model()` raises, and the text holds no `secret`."""
    with pytest.raises(TypeError) as expected:
        model()
    with pytest.raises(TypeError) as err:
        real()
    assert str(err.value) == str(expected.value)
    assert secret not in str(err.value)
