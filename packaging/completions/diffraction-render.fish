# fish completion for diffraction-render

function __diffraction_render_presets
    diffraction-render --list-presets 2>/dev/null | string replace -rf '^([a-z-]+) - (.*)$' '$1\t$2'
end

complete -c diffraction-render -f
complete -c diffraction-render -l wavelength -x -d 'the wavelength, in barrier cells'
complete -c diffraction-render -l distance -x -d 'the distance from the barrier to the screen'
complete -c diffraction-render -l aperture -r -F -d 'a barrier file (- reads standard input)'
complete -c diffraction-render -l preset -x -a '(__diffraction_render_presets)' -d 'a named barrier'
complete -c diffraction-render -l png -r -F -d 'the whole screen as a PNG'
complete -c diffraction-render -l scale -x -d 'enlarge the PNG by a whole factor (1 to 16)'
complete -c diffraction-render -l field -r -F -d 'the values as CSV (- writes standard output)'
complete -c diffraction-render -l model -x -a 'instant intensity fraunhofer fraunhofer-squares' -d 'what --field and --figure show'
complete -c diffraction-render -l weights -x -a 'none huygens' -d 'what each cell\'s wave is weighted by'
complete -c diffraction-render -l kernel -x -a 'fast reference' -d 'the wave sum\'s kernel'
complete -c diffraction-render -l list-presets -d 'each preset\'s name, description and barrier'
complete -c diffraction-render -l keys -d 'the barrier\'s 400 cell keys, for pasting'
complete -c diffraction-render -l help -d 'the usage'
complete -c diffraction-render -l version -d 'the version'
complete -c diffraction-render -l figure -r -F -d 'a labelled figure (.png, .svg or .pdf)'
complete -c diffraction-render -l format -x -a 'png svg pdf' -d 'the kind of a figure on standard output'
complete -c diffraction-render -l profile -x -a 'row= column=' -d 'the values along a line as a chart'
complete -c diffraction-render -l far-field -d 'with --profile: the far fields of the same cells'
complete -c diffraction-render -l profile-axis -x -a 'cells sine' -d 'the profile against cells or sin(theta)'
complete -c diffraction-render -l colormap -x -a 'grey viridis inferno magma cividis' -d 'the figure\'s colour map'
complete -c diffraction-render -l contrast -x -a 'share auto sqrt log' -d 'the colour scale'
complete -c diffraction-render -l compare -r -F -a '(__diffraction_render_presets)' -d 'a second barrier, a preset or a file'
complete -c diffraction-render -l sweep -x -a 'wavelength= distance= phase= presets' -d 'a contact sheet of runs'
complete -c diffraction-render -l width -x -d 'a PNG figure\'s width in pixels (320 to 10000)'
complete -c diffraction-render -l font-scale -x -d 'every text larger, for slides (1 to 3)'
complete -c diffraction-render -l layout -x -a 'page slide' -d 'the figure\'s page: a page or a 16:9 slide'
