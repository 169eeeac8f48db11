from .qiropy import *
from .qiropy import __doc__
