#pragma once
// Everything a class needs for its field-transfer template and the four
// virtual transfer operations that instantiate it.
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"
