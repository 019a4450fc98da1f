// Numbered type vectors of 51 to 60 elements, for the one source file that raises the type-list
// limit past the 50 that Debian's Boost ships generated. Expanded by the preprocessor exactly as
// the library expands its own 41-50, so it needs BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS.
#ifndef BOOST_MPL_VECTOR_VECTOR60_HPP_INCLUDED
#define BOOST_MPL_VECTOR_VECTOR60_HPP_INCLUDED

#if !defined(BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS)
#error "vector60 is only generated with BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS"
#endif

#include <boost/mpl/vector/vector50.hpp>

#include <boost/mpl/aux_/config/ctps.hpp>
#include <boost/mpl/aux_/config/typeof.hpp>
#include <boost/preprocessor/iterate.hpp>

namespace boost { namespace mpl {

#define BOOST_PP_ITERATION_PARAMS_1 (3, (51, 60, <boost/mpl/vector/aux_/numbered.hpp>))
#include BOOST_PP_ITERATE()

}}

#endif // BOOST_MPL_VECTOR_VECTOR60_HPP_INCLUDED
