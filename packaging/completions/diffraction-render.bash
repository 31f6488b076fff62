# bash completion for diffraction-render

_diffraction_render() {
  local cur prev
  COMPREPLY=()
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD - 1]}"
  case "$prev" in
    --aperture | --compare)
      # A barrier file, or for --compare also a preset.
      if [[ "$prev" == --compare ]]; then
        COMPREPLY=($(compgen -W "$(diffraction-render --list-presets 2>/dev/null |
          sed -n 's/^\([a-z-]*\) - .*/\1/p')" -- "$cur"))
      fi
      COMPREPLY+=($(compgen -f -- "$cur"))
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "png svg pdf" -- "$cur"))
      return
      ;;
    --png | --field | --figure)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --preset)
      COMPREPLY=($(compgen -W "$(diffraction-render --list-presets 2>/dev/null |
        sed -n 's/^\([a-z-]*\) - .*/\1/p')" -- "$cur"))
      return
      ;;
    --model)
      COMPREPLY=($(compgen -W "instant intensity fraunhofer fraunhofer-squares" -- "$cur"))
      return
      ;;
    --weights)
      COMPREPLY=($(compgen -W "none huygens" -- "$cur"))
      return
      ;;
    --profile-axis)
      COMPREPLY=($(compgen -W "cells sine" -- "$cur"))
      return
      ;;
    --kernel)
      COMPREPLY=($(compgen -W "fast reference" -- "$cur"))
      return
      ;;
    --colormap)
      COMPREPLY=($(compgen -W "grey viridis inferno magma cividis" -- "$cur"))
      return
      ;;
    --contrast)
      COMPREPLY=($(compgen -W "share auto sqrt log" -- "$cur"))
      return
      ;;
    --layout)
      COMPREPLY=($(compgen -W "page slide" -- "$cur"))
      return
      ;;
    --profile)
      COMPREPLY=($(compgen -W "row= column=" -- "$cur"))
      compopt -o nospace 2>/dev/null
      return
      ;;
    --sweep)
      COMPREPLY=($(compgen -W "wavelength= distance= phase= presets" -- "$cur"))
      [[ "${COMPREPLY[0]}" == *= ]] && compopt -o nospace 2>/dev/null
      return
      ;;
    --wavelength | --distance | --scale | --width | --font-scale)
      return
      ;;
  esac
  local options="--wavelength --distance --aperture --preset --png --scale --field
    --model --weights --kernel --list-presets --keys --help --version --figure --format --profile
    --far-field --profile-axis
    --colormap --contrast --compare --sweep --width --font-scale --layout"
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _diffraction_render diffraction-render
