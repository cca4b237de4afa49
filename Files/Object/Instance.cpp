#include "Files/Object/Instance.h"

CInstance::~CInstance() = default;
