"""The class Tuple: construction, element kinds, errors and text form."""

import numpy
import pytest


def test_sized_tuple_is_empty_until_set(qy):
    t = qy.Tuple(3)
    assert len(t) == 3
    with pytest.raises(RuntimeError, match=r"^TypeError: the value of this index is empty$"):
        t[0]
    t[0], t[1], t[2] = "Tom", 18, 175.5
    assert [(t[i], type(t[i])) for i in range(3)] == [("Tom", str), (18, int), (175.5, float)]


@pytest.mark.parametrize("value, expected", [
    (True, 1),
    (2**31 - 1, 2**31 - 1),
    (-2**31, -2**31),
    (2**40, 2**40),
    (-2**53, -2**53),
    (numpy.uint64(2**53), 2**53),
    (numpy.bool_(True), 1),
    (2.0**60, 2.0**60),
    (numpy.int32(7), 7),
    (numpy.float64(2.5), 2.5),
    (b"ab", "ab"),
    (bytearray(b"cd"), "cd"),
    ("Grüße", "Grüße"),
])
def test_element_read_back(qy, value, expected):
    t = qy.Tuple(1)
    t[0] = value
    assert t[0] == expected and type(t[0]) is type(expected)


@pytest.mark.parametrize("make", [
    lambda qy: qy.Tuple("abc"),
    lambda qy: qy.Tuple(b"abc"),
    lambda qy: qy.Tuple(1.5),
    lambda qy: qy.Tuple([None]),
    lambda qy: qy.Tuple(object()),
], ids=["str", "bytes", "float", "list-of-None", "object"])
def test_constructor_refuses(qy, make):
    with pytest.raises(TypeError):
        make(qy)


@pytest.mark.parametrize("size", [-1, 2**31, 2**63, 2**70])
def test_sizes_no_tuple_holds_are_refused_as_values(qy, size):
    with pytest.raises(ValueError, match=rf"^a Tuple of {size} elements: a Tuple holds 0 to "
                                         r"2147483647$"):
        qy.Tuple(size)


def test_setting_none_is_refused_and_keeps_the_element(qy):
    t = qy.Tuple([1])
    with pytest.raises(TypeError):
        t[0] = None
    assert t[0] == 1


@pytest.mark.parametrize("index", [5, 1, -1, 2**31, 2**63, -2**70])
def test_index_outside_the_tuple(qy, index):
    t = qy.Tuple(["a"])
    with pytest.raises(IndexError):
        t[index]
    with pytest.raises(IndexError):
        t[index] = 2
    assert t[0] == "a"


@pytest.mark.parametrize("values, text", [
    (["a", 18, 175.0], '<Tuple with (["a", 18, 175])>'),
    (("a", 18, 175.0), '<Tuple with (["a", 18, 175])>'),
    ((3,), "<Tuple with (3)>"),
    (0, "<Tuple with (none)>"),
])
def test_text_form(qy, values, text):
    t = qy.Tuple(values)
    assert repr(t) == text and str(t) == text


def test_iterates_like_a_sequence(qy):
    assert list(qy.Tuple(("x", 2))) == ["x", 2]


def test_constructor_signatures(qy):
    doc = qy.Tuple.__init__.__doc__
    assert "Overloaded function." in doc
    assert "__init__(self: qiropy.qiropy.Tuple, size: int) -> None" in doc
    assert "values: List[Union[int, float, str]]" in doc
    assert "value: Union[int, float, str]" in qy.Tuple.__setitem__.__doc__
